#include "hv/image/image_threaded_process.h"
#include "hv/image/image_unified.h"

#include <FreeImage.h>

#include <QRect>

#include <algorithm>
#include <cstddef>
#include <cstring>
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

// Codes 2 to 4 only exchange pixels within the image, so they run in place:
// each band swaps the pixels of its own rows with their partners, which no
// other band touches (code 2 walks every row, codes 3 and 4 the upper half).
template <int Size> void swap_band(orientation_copy const& c, QRect const& band)
{
    int const size = Size > 0 ? Size : c.pixel_size;
    int const w = c.src_width;
    int const h = c.src_height;
    unsigned char* const first = c.dst;
    auto const swap_pixels = [=](unsigned char* a, unsigned char* b) { std::swap_ranges(a, a + size, b); };
    for (int y = band.top(); y <= band.bottom(); ++y) {
        unsigned char* const row = first + y * c.dst_pitch;
        int const partner_y = c.code == 2 ? y : h - 1 - y;
        unsigned char* const partner = first + partner_y * c.dst_pitch;
        if (c.code == 4) {
            std::swap_ranges(row, row + std::ptrdiff_t(w) * size, partner);
            continue;
        }
        // A row that is its own partner (code 2, or the middle row of a half
        // turn) is reversed within itself.
        int const end = partner_y == y ? w / 2 : w;
        for (int x = 0; x < end; ++x)
            swap_pixels(row + std::ptrdiff_t(x) * size, partner + std::ptrdiff_t(w - 1 - x) * size);
    }
}

// Codes 5 to 8 walk the band in destination coordinates and read the pixel
// the rule names: a destination row reads a source column. Done in square
// tiles, the few source rows and destination rows of a tile stay in the
// caches and the address translation buffers while it is copied, and the
// next tile continues the same rows.
template <int Size> void transpose_band(orientation_copy const& c, QRect const& band)
{
    int const size = Size > 0 ? Size : c.pixel_size;
    int const out_w = c.src_height;
    int const out_h = c.src_width;
    bool const reversed = c.code == 7 || c.code == 8;
    constexpr int tile = 16;
    for (int y0 = band.top(); y0 <= band.bottom(); y0 += tile) {
        int const y1 = std::min(y0 + tile - 1, band.bottom());
        for (int x0 = band.left(); x0 <= band.right(); x0 += tile) {
            int const x1 = std::min(x0 + tile - 1, band.right());
            for (int y = y0; y <= y1; ++y) {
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
}

template <int Size> void copy_band(orientation_copy const& c, QRect const& band)
{
    if (c.code <= 4)
        swap_band<Size>(c, band);
    else
        transpose_band<Size>(c, band);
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

// An unfilled w x h bitmap of the type and depth of src, every byte of which
// the turn writes: the common 8- and 32-bit bitmaps and 16-bit RGBA ones in
// memory kept for reuse, where FreeImage would clear fresh pages first.
image_freeimage turned_bitmap(FIBITMAP* src, int w, int h)
{
    unsigned const bits = FreeImage_GetBPP(src);
    FREE_IMAGE_TYPE const type = FreeImage_GetImageType(src);
    bool const standard_masks = FreeImage_GetRedMask(src) == 0xFF0000 && FreeImage_GetGreenMask(src) == 0xFF00
        && FreeImage_GetBlueMask(src) == 0xFF;
    bool const reusable
        = (type == FIT_BITMAP && (bits == 8 || (bits == 32 && standard_masks))) || (type == FIT_RGBA16 && bits == 64);
    image_freeimage turned;
    if (reusable)
        turned = image_freeimage::unfilled(w, h, int(bits / 8));
    else
        turned.replace_bitmap(FreeImage_AllocateT(
            type, w, h, int(bits), FreeImage_GetRedMask(src), FreeImage_GetGreenMask(src), FreeImage_GetBlueMask(src)));
    if (!turned.get_bitmap())
        throw std::bad_alloc();
    return turned;
}

// The embedded profile's bytes, taken before the bitmap that holds them goes.
std::vector<unsigned char> embedded_profile(image_freeimage const& store)
{
    FIICCPROFILE const* record = store.get_icc_profile();
    if (!record || !record->data || record->size == 0)
        return {};
    auto const* bytes = static_cast<unsigned char const*>(record->data);
    return std::vector<unsigned char>(bytes, bytes + record->size);
}

// The turned image keeps its embedded profile; the profile handle and its
// transforms are built again from it, as after loading.
void restore_profile(image_freeimage& store, std::vector<unsigned char> profile)
{
    if (profile.empty())
        return;
    FIICCPROFILE record { 0, DWORD(profile.size()), profile.data() };
    store.set_icc_profile(&record);
}

} // namespace

template <typename Impl> void image_unified<Impl>::correct_orientation(int code)
{
    if (code < 2 || code > 8 || empty())
        return;
    int const w = width();
    int const h = height();

    if (code <= 4) {
        // Rows whose partners the band swaps them with: all for code 2, the
        // upper half (with the middle row) for codes 3 and 4.
        int const rows = code == 2 ? h : code == 3 ? (h + 1) / 2 : h / 2;
        detach_for_writing();
        orientation_copy const swap { nullptr, 0, w, h, row(0), std::ptrdiff_t(bytes_per_line()), bytes_per_pixel(),
            code };
        image_threaded_process<Impl, 0>(
            *this, QRect(0, 0, w, rows), [swap](image_unified<Impl>&, QRect band) { copy_band_any(swap, band); },
            false);
        if constexpr (std::is_same<Impl, image_freeimage>::value)
            restore_profile(impl, embedded_profile(impl));
        return;
    }

    // The band split only needs the size of the image the copy walks.
    QRect const walked(0, 0, h, w);
    if constexpr (std::is_same<Impl, image_freeimage>::value) {
        // The new bitmap has the type and depth of the old one: a 16-bit
        // image is turned by its real pixel size.
        FIBITMAP* const src = impl.get_bitmap();
        unsigned const bits = FreeImage_GetBPP(src);
        assert_check(bits >= 8 && bits % 8 == 0, __FILE__, __LINE__, __PRETTY_FUNCTION__, "bits>=8&&bits%8==0");
        image_freeimage turned = turned_bitmap(src, h, w);
        FIBITMAP* const dst = turned.get_bitmap();
        // What the file's readers found stays with the picture, as it does
        // where the pixels turn in place: a save of it writes the tags again.
        // The resolution comes along with the tags and turns with the sides;
        // the background colour, which a PNG save writes again, is not among
        // them.
        FreeImage_CloneMetadata(dst, src);
        FreeImage_SetDotsPerMeterX(dst, FreeImage_GetDotsPerMeterY(src));
        FreeImage_SetDotsPerMeterY(dst, FreeImage_GetDotsPerMeterX(src));
        RGBQUAD background {};
        if (FreeImage_GetBackgroundColor(src, &background))
            FreeImage_SetBackgroundColor(dst, &background);
        if (RGBQUAD const* palette = FreeImage_GetPalette(src))
            if (RGBQUAD* const new_palette = FreeImage_GetPalette(dst))
                std::memcpy(new_palette, palette, FreeImage_GetColorsUsed(src) * sizeof(RGBQUAD));
        if (FreeImage_GetTransparencyCount(src) > 0)
            FreeImage_SetTransparencyTable(
                dst, FreeImage_GetTransparencyTable(src), int(FreeImage_GetTransparencyCount(src)));

        orientation_copy const copy { FreeImage_GetBits(src), std::ptrdiff_t(FreeImage_GetPitch(src)), w, h,
            FreeImage_GetBits(dst), std::ptrdiff_t(FreeImage_GetPitch(dst)), int(bits / 8), code };
        image_threaded_process<Impl, 0>(
            *this, walked, [copy](image_unified<Impl>&, QRect band) { copy_band_any(copy, band); }, false);

        std::vector<unsigned char> profile = embedded_profile(impl);
        impl.replace_bitmap(std::move(turned));
        restore_profile(impl, std::move(profile));
    } else {
        image_unified<Impl> result(h, w, false);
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
