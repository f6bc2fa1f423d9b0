#pragma once
// Plain per-pixel references of the effect kernels: every window summed in
// full, every lane's rounding chosen by the lane map of its pass (the form
// and the band layout of a given number of workers). The kernels must match
// them bit for bit.
#include "hv/image/image_unified.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tw_test {

enum class effect_form { sse2, avx2 };

// The form the dispatchers take: the SIMD record's choice.
effect_form dispatched_form();

// Whether this processor can run the 256-bit drivers when called directly.
bool cpu_has_avx2();

// Packed rows of bpp bytes per pixel.
struct byte_image {
    int width = 0;
    int height = 0;
    int bpp = 1;
    std::vector<unsigned char> bytes;

    unsigned char& at(int x, int y, int channel = 0) { return bytes[(size_t(y) * width + x) * bpp + channel]; }
    unsigned char at(int x, int y, int channel = 0) const { return bytes[(size_t(y) * width + x) * bpp + channel]; }
    bool operator==(byte_image const& o) const
    {
        return width == o.width && height == o.height && bpp == o.bpp && bytes == o.bytes;
    }
};

// Random bytes from a fixed seed; with sparse set, about a third of the
// pixels (or alphas) are 0 and the others cover the whole range.
byte_image random_image(int width, int height, int bpp, unsigned seed, bool sparse = false);

// The first differing byte as text, for failure messages; empty when equal.
std::string first_difference(byte_image const& got, byte_image const& want);

byte_image box_blur_reference(byte_image const& img, int r, bool rows, bool columns, effect_form form, int workers);
byte_image soft_alpha_shrink_reference(byte_image const& img, int r, effect_form form, int workers);
byte_image coverage_blur_reference(byte_image const& img, int r);
byte_image coverage_shrink_reference(byte_image const& img, int r);
// The kernel of the given form blurs through the dispatcher, whose form is
// blur_form. view_offset and shadow_offset: the addresses of the first pixel
// and of the shadow plane's first byte modulo 32, which place the 256-bit
// middle runs.
byte_image shadow_reference(byte_image const& img, float strength, float shadow_blur, float mask_blur, float mask_shift,
    float mask_preblur, effect_form form, effect_form blur_form, int workers, int view_offset, int shadow_offset);

// Bytes in and out of each store, rows top first.
template <typename Impl> void put_bytes(hv::image_unified<Impl>& img, byte_image const& from);
template <typename Impl> byte_image get_bytes(hv::image_unified<Impl> const& img);

// An image of the store holding the bytes (an 8-bit bitmap for 1-byte
// FreeImage images).
template <typename Impl> hv::image_unified<Impl> make_image(byte_image const& from);

// Sets "custom_core_count" for its lifetime.
class scoped_worker_count {
public:
    explicit scoped_worker_count(int n);
    ~scoped_worker_count();
};

} // namespace tw_test
