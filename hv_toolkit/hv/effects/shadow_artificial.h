#pragma once
// Artificial shadow: a soft black shadow of a 4-byte image, drawn into its
// alpha from its own silhouette. The shadow is the alpha blurred, scaled by a
// strength and blurred again; the silhouette moved up by a shift, widened
// along the rows, made fully opaque and blurred is cut out of it. The colours
// are then multiplied by their alpha and the shadow added to the alpha. The
// radii and the shift are fractions of the longer side.
#include "hv/image/image_access.h"

namespace hv {

// Kernels of the two forms; the view's rows must follow each other without
// gap. Each runs its mask and shadow chains on a private pool of two workers
// of its own and prints its timings on standard output.
void shadow_artificial_sse2(image_access<pixel_argb> view, float strength, float shadow_blur, float mask_blur,
    float mask_shift, float mask_preblur);
void shadow_artificial_avx2(image_access<pixel_argb> view, float strength, float shadow_blur, float mask_blur,
    float mask_shift, float mask_preblur);

} // namespace hv
