// The effect members of the image value: the pixel-size decisions of each
// store, then the dispatchers of the effects' own files.
#include "hv/effects/blur_box.h"
#include "hv/effects/coverage_blur.h"
#include "hv/effects/coverage_shrink.h"
#include "hv/effects/effect_planes.h"
#include "hv/effects/shadow_artificial.h"
#include "hv/effects/soft_alpha_shrink.h"

#include <type_traits>

namespace hv {

namespace {

// True only for the one-byte simple store; image_simple<4> and image_crossbreed fall to the last
// branch of each member below.
template <typename Impl> constexpr bool is_grey_plane = std::is_same<Impl, image_simple<1, unsigned char>>::value;

template <typename Impl> constexpr bool is_freeimage = std::is_same<Impl, image_freeimage>::value;

} // namespace

// A radius of 0 or less returns before any dispatch. The one-byte simple store takes the 1-byte
// blur, a freeimage store chooses by its pixel size at run time, and the other stores take the
// 4-byte blur; rows and columns pass through unchanged.
template <typename Impl> void image_unified<Impl>::blur_box(int radius, bool rows, bool columns)
{
    if (radius <= 0)
        return;
    if constexpr (is_grey_plane<Impl>) {
        blur_box_bpp1(*this, radius, rows, columns);
    } else if constexpr (is_freeimage<Impl>) {
        // Only 4 and 1 bytes per pixel are accepted; any other size throws before a pixel changes.
        int const bpp = bytes_per_pixel();
        if (bpp == 4)
            blur_box_bpp4(*this, radius, rows, columns);
        else if (bpp == 1)
            blur_box_bpp1(*this, radius, rows, columns);
        else
            throw exception("ERROR: box blur currently only available for a bpp of 1 or 4.");
    } else {
        blur_box_bpp4(*this, radius, rows, columns);
    }
}

// Dispatches like blur_box: the one-byte simple store and a 1-byte freeimage store run the
// coverage blur, and 4-byte stores run blur_transparent_adjacent_bpp4.
template <typename Impl> void image_unified<Impl>::blur_transparent_adjacent(int radius)
{
    if (radius <= 0)
        return;
    if constexpr (is_grey_plane<Impl>) {
        blur_transparent_adjacent_bpp1(*this, radius);
    } else if constexpr (is_freeimage<Impl>) {
        int const bpp = bytes_per_pixel();
        if (bpp == 4)
            blur_transparent_adjacent_bpp4(*this, radius);
        else if (bpp == 1)
            blur_transparent_adjacent_bpp1(*this, radius);
        else
            throw exception("ERROR: blur_transparent_adjacent currently only available for a bpp of 4.");
    } else {
        blur_transparent_adjacent_bpp4(*this, radius);
    }
}

// The radius test comes first, so a radius of 0 returns quietly even on stores that would throw.
// With radius > 0, image_simple<4> and image_crossbreed always throw, and freeimage throws unless
// it holds 1 byte per pixel.
template <typename Impl> void image_unified<Impl>::shrink_from_transparent(int radius)
{
    if (radius <= 0)
        return;
    if constexpr (is_grey_plane<Impl>) {
        shrink_from_transparent_bpp1(*this, radius);
    } else if constexpr (is_freeimage<Impl>) {
        if (bytes_per_pixel() != 1)
            throw exception("ERROR: shrink_from_transparent currently only available for a bpp of 1.");
        shrink_from_transparent_bpp1(*this, radius);
    } else {
        throw exception("ERROR: shrink_from_transparent currently only available for a bpp of 1.");
    }
}

template <typename Impl>
void image_unified<Impl>::shadow_artificial(
    float strength, float shadow_blur, float mask_blur, float mask_shift, float mask_preblur)
{
    // The assertion runs before the strength test, so a store whose pixels are not 4 bytes fails
    // it even when strength is 0.
    assert_check(bytes_per_pixel() == 4, __FILE__, __LINE__, __PRETTY_FUNCTION__, "bytes_per_pixel()==4");
    // Written as !(strength > 0) so that NaN, as well as zero and negative strengths, returns
    // without touching the image.
    if (!(strength > 0.0f))
        return;
    // The ARGB view is taken once and handed to whichever form chosen_form picks from the AVX2
    // flag.
    image_access<pixel_argb> const view = access_argb32();
    if (effects::chosen_form() == effects::simd_form::avx2)
        shadow_artificial_avx2(view, strength, shadow_blur, mask_blur, mask_shift, mask_preblur);
    else
        shadow_artificial_sse2(view, strength, shadow_blur, mask_blur, mask_shift, mask_preblur);
}

// Every member is instantiated for all four stores, so the compile-time store tests above decide
// which dispatcher each instance calls.
template void image_unified<image_simple<1, unsigned char>>::blur_box(int, bool, bool);
template void image_unified<image_simple<4, unsigned char>>::blur_box(int, bool, bool);
template void image_unified<image_crossbreed>::blur_box(int, bool, bool);
template void image_unified<image_freeimage>::blur_box(int, bool, bool);
template void image_unified<image_simple<1, unsigned char>>::blur_transparent_adjacent(int);
template void image_unified<image_simple<4, unsigned char>>::blur_transparent_adjacent(int);
template void image_unified<image_crossbreed>::blur_transparent_adjacent(int);
template void image_unified<image_freeimage>::blur_transparent_adjacent(int);
template void image_unified<image_simple<1, unsigned char>>::shrink_from_transparent(int);
template void image_unified<image_simple<4, unsigned char>>::shrink_from_transparent(int);
template void image_unified<image_crossbreed>::shrink_from_transparent(int);
template void image_unified<image_freeimage>::shrink_from_transparent(int);
template void image_unified<image_simple<1, unsigned char>>::shadow_artificial(float, float, float, float, float);
template void image_unified<image_simple<4, unsigned char>>::shadow_artificial(float, float, float, float, float);
template void image_unified<image_crossbreed>::shadow_artificial(float, float, float, float, float);
template void image_unified<image_freeimage>::shadow_artificial(float, float, float, float, float);

} // namespace hv
