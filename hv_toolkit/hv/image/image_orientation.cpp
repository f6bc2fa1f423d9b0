#include "hv/image/image_threaded_process.h"
#include "hv/image/image_unified.h"

#include <FreeImage.h>

#include <QRect>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace hv {

namespace {

// Source and destination pixels of one correction, addressed directly:
// each store keeps its rows differently, the copy only needs where they
// start and how far apart they are.
struct orientation_copy {
    unsigned char const* src;
    std::ptrdiff_t src_pitch;
    int src_width;
    int src_height;
    unsigned char* dst;
    std::ptrdiff_t dst_pitch;
    int pixel_size;
    int code;
};

// Codes 2 to 4 walk the band in source coordinates and write the pixel
// the rule sends each source pixel to; codes 5 to 8 walk the band in
// destination coordinates and read the pixel the rule names. Either way
// each band writes its own destination pixels only.
template <int Size> void copy_band(orientation_copy const& c, QRect const& band)
{
    int const size = Size > 0 ? Size : c.pixel_size;
    int const w = c.src_width;
    int const h = c.src_height;
    if (c.code <= 4) {
        for (int y = band.top(); y <= band.bottom(); ++y) {
            unsigned char const* const from = c.src + y * c.src_pitch;
            unsigned char* const to = c.dst + (c.code == 2 ? y : h - 1 - y) * c.dst_pitch;
            for (int x = band.left(); x <= band.right(); ++x) {
                int const to_x = c.code == 4 ? x : w - 1 - x;
                std::memcpy(to + std::ptrdiff_t(to_x) * size, from + std::ptrdiff_t(x) * size, size_t(size));
            }
        }
        return;
    }
    // A destination row reads a source column. Done in blocks of
    // destination columns, neighbouring rows read neighbouring pixels of
    // the same few source rows while those are still in the cache.
    int const out_w = h;
    int const out_h = w;
    bool const reversed = c.code == 7 || c.code == 8;
    constexpr int block = 32;
    for (int x0 = band.left(); x0 <= band.right(); x0 += block) {
        int const x1 = std::min(x0 + block - 1, band.right());
        for (int y = band.top(); y <= band.bottom(); ++y) {
            unsigned char* const to = c.dst + y * c.dst_pitch;
            int const from_x = (c.code == 5 || c.code == 8) ? y : out_h - 1 - y;
            unsigned char const* const column = c.src + std::ptrdiff_t(from_x) * size;
            for (int x = x0; x <= x1; ++x) {
                int const from_y = reversed ? out_w - 1 - x : x;
                std::memcpy(to + std::ptrdiff_t(x) * size, column + from_y * c.src_pitch, size_t(size));
            }
        }
    }
}

void copy_band_any(orientation_copy const& c, QRect const& band)
{
    switch (c.pixel_size) {
    case 1:
        copy_band<1>(c, band);
        break;
    case 3:
        copy_band<3>(c, band);
        break;
    case 4:
        copy_band<4>(c, band);
        break;
    case 8:
        copy_band<8>(c, band);
        break;
    default:
        copy_band<0>(c, band);
        break;
    }
}

struct bitmap_unloader {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};

} // namespace

template <typename Impl> void image_unified<Impl>::correct_orientation(int code)
{
    if (code < 2 || code > 8 || empty())
        return;
    bool const transposed = code >= 5;
    int const w = width();
    int const h = height();
    int const out_w = transposed ? h : w;
    int const out_h = transposed ? w : h;
    // The band split only needs the size of the image the copy walks.
    QRect const walked(0, 0, out_w, out_h);

    if constexpr (std::is_same<Impl, image_freeimage>::value) {
        // The new bitmap has the type and depth of the old one: a 16-bit
        // image is turned by its real pixel size.
        FIBITMAP* const src = impl.get_bitmap();
        unsigned const bits = FreeImage_GetBPP(src);
        assert_check(bits >= 8 && bits % 8 == 0, __FILE__, __LINE__, __PRETTY_FUNCTION__, "bits>=8&&bits%8==0");
        std::unique_ptr<FIBITMAP, bitmap_unloader> dst(FreeImage_AllocateT(FreeImage_GetImageType(src), out_w, out_h,
            int(bits), FreeImage_GetRedMask(src), FreeImage_GetGreenMask(src), FreeImage_GetBlueMask(src)));
        if (!dst)
            throw std::bad_alloc();
        if (RGBQUAD const* palette = FreeImage_GetPalette(src))
            if (RGBQUAD* const new_palette = FreeImage_GetPalette(dst.get()))
                std::memcpy(new_palette, palette, FreeImage_GetColorsUsed(src) * sizeof(RGBQUAD));
        if (FreeImage_GetTransparencyCount(src) > 0)
            FreeImage_SetTransparencyTable(
                dst.get(), FreeImage_GetTransparencyTable(src), int(FreeImage_GetTransparencyCount(src)));

        orientation_copy const copy { FreeImage_GetBits(src), std::ptrdiff_t(FreeImage_GetPitch(src)), w, h,
            FreeImage_GetBits(dst.get()), std::ptrdiff_t(FreeImage_GetPitch(dst.get())), int(bits / 8), code };
        image_threaded_process<Impl, 0>(
            *this, walked, [copy](image_unified<Impl>&, QRect band) { copy_band_any(copy, band); }, false);

        // The corrected image keeps the embedded profile; its transforms are
        // built again from it, as after loading.
        std::vector<unsigned char> profile;
        WORD profile_flags = 0;
        if (FIICCPROFILE const* record = impl.get_icc_profile(); record && record->data && record->size > 0) {
            auto const* bytes = static_cast<unsigned char const*>(record->data);
            profile.assign(bytes, bytes + record->size);
            profile_flags = record->flags;
        }
        impl.replace_bitmap(dst.release());
        if (!profile.empty()) {
            FIICCPROFILE record { profile_flags, DWORD(profile.size()), profile.data() };
            impl.set_icc_profile(&record);
        }
    } else {
        image_unified<Impl> result(out_w, out_h, false);
        if (result.empty())
            throw std::bad_alloc();
        unsigned char* const dst_first = [&result] {
            if constexpr (std::is_same<Impl, image_crossbreed>::value)
                return result.impl.bits();
            else
                return result.impl.row(0);
        }();
        orientation_copy const copy { row(0), std::ptrdiff_t(bytes_per_line()), w, h, dst_first,
            std::ptrdiff_t(result.bytes_per_line()), bytes_per_pixel(), code };
        image_threaded_process<Impl, 0>(
            result, walked, [copy](image_unified<Impl>&, QRect band) { copy_band_any(copy, band); }, false);
        impl = std::move(result.impl);
    }
}

template void image_unified<image_simple<1, unsigned char>>::correct_orientation(int);
template void image_unified<image_simple<3, unsigned char>>::correct_orientation(int);
template void image_unified<image_simple<4, unsigned char>>::correct_orientation(int);
template void image_unified<image_freeimage>::correct_orientation(int);
template void image_unified<image_crossbreed>::correct_orientation(int);

} // namespace hv
