#pragma once
// The image value of the whole program: a pixel store, the tags of the file
// it came from and three flags naming the kind of that file. Copies are deep
// (pixels, tags, flags and, for the FreeImage store, the colour profile with
// transforms of its own).
//
// Shared QImage stores: assignment lets two QImage stores share one pixel
// buffer. Every member that writes pixels gives a shared store a buffer of its
// own once, on the calling thread, before its first write (detach_for_writing),
// so that writing to one image never changes another; the non-const row() and
// get() do the same, and the parallel loops do it before their parts run.
// Const access reads the buffer as it is, shared or not.
#include "hv/core/assert.h"
#include "hv/core/memory_plain.h"
#include "hv/image/image_access.h"
#include "hv/image/image_crossbreed.h"
#include "hv/image/image_freeimage.h"
#include "hv/image/image_simple.h"
#include "hv/image/pixel.h"
#include "hv/io/exif_tag_map.h"
#include "hv/io/save_libraries.h"
#include "hv/io/save_result.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace hv {

template <typename Impl>
struct is_image_simple : std::false_type {};
template <int N, typename T>
struct is_image_simple<image_simple<N, T>> : std::true_type {};

// The pixel value a store is filled and drawn with.
template <typename Impl>
struct store_pixel {
    using type = pixel_argb;
};
template <int N, typename T>
struct store_pixel<image_simple<N, T>> {
    using type = pixel<N, T>;
};

// Runs a Little CMS transform in place over rows of 32-bit pixels.
void apply_transform_in_place(void* transform, unsigned char* first_row, int width, int height, int bytes_per_line,
                              int planes);

template <typename Impl>
class image_unified {
public:
    using pixel_type = typename store_pixel<Impl>::type;

    image_unified() = default;

    // With opaque_black every pixel is opaque black (0 for grey stores);
    // otherwise the pixels are unspecified.
    image_unified(int w, int h, bool opaque_black)
        : impl(make_store(w, h, opaque_black))
    {
    }

    template <typename I = Impl, typename = std::enable_if_t<std::is_same<I, image_crossbreed>::value>>
    explicit image_unified(QImage const& src)
        : impl(src.format() == QImage::Format_ARGB32 ? src.copy() : src.convertToFormat(QImage::Format_ARGB32))
    {
    }

    image_unified(image_unified const& other) = default;

    // Loads a file: the FreeImage store only (image_load.cpp). Callers pass
    // direct and reserved false and correct_orientation true.
    image_unified(QString const& path, bool direct, bool reserved, bool correct_orientation);

    image_unified(image_unified&& other) noexcept(std::is_nothrow_move_constructible<Impl>::value)
        : impl(std::move(other.impl))
        , exif_tags(std::move(other.exif_tags))
        , is_jpeg(other.is_jpeg)
        , is_tiff(other.is_tiff)
        , is_raw(other.is_raw)
        , tags_unread(other.tags_unread)
    {
        other.exif_tags.clear();
    }

    image_unified& operator=(image_unified const& other)
    {
        if (this != &other) {
            impl = other.impl;
            exif_tags = other.exif_tags;
        }
        is_jpeg = other.is_jpeg;
        is_tiff = other.is_tiff;
        is_raw = other.is_raw;
        tags_unread = other.tags_unread;
        return *this;
    }

    image_unified& operator=(image_unified&& other) noexcept(std::is_nothrow_move_assignable<Impl>::value)
    {
        if (this != &other) {
            impl = std::move(other.impl);
            exif_tags = std::move(other.exif_tags);
            other.exif_tags.clear();
            is_jpeg = other.is_jpeg;
            is_tiff = other.is_tiff;
            is_raw = other.is_raw;
            tags_unread = other.tags_unread;
        }
        return *this;
    }

    // Uniform access to whichever store this is.
    int width() const
    {
        if constexpr (is_image_simple<Impl>::value)
            return impl.width;
        else
            return impl.width();
    }

    int height() const
    {
        if constexpr (is_image_simple<Impl>::value)
            return impl.height;
        else
            return impl.height();
    }

    int bytes_per_pixel() const { return impl.bytes_per_pixel(); }
    int bytes_per_line() const { return impl.bytes_per_line(); }

    // First byte of row y (row 0 at the top).
    unsigned char* row(int y)
    {
        detach_for_writing();
        return const_cast<unsigned char*>(static_cast<image_unified const&>(*this).row(y));
    }
    unsigned char const* row(int y) const
    {
        if constexpr (is_image_simple<Impl>::value)
            return impl.row(y);
        else if constexpr (std::is_same<Impl, image_freeimage>::value)
            return impl.data_row(y);
        else
            return impl.constBits() + int64_t(y) * impl.bytesPerLine();
    }

    bool empty() const { return width() <= 0 || height() <= 0; }

    // The 32-bit pixel at (x, y), clamped to the picture.
    decltype(auto) get(int x, int y)
    {
        detach_for_writing();
        return impl.get(x, y);
    }
    decltype(auto) get(int x, int y) const { return impl.get(x, y); }

    // A QImage store that shares its buffer with another image gets its own;
    // a no-op for the other stores and for a buffer already its own, so the
    // parts of a parallel loop may call it once the caller has.
    void detach_for_writing()
    {
        if constexpr (std::is_same<Impl, image_crossbreed>::value)
            if (!impl.isNull() && !impl.isDetached())
                impl.detach();
    }

    // View of a 4-byte image; {null, 0, 0, 0} for an image without pixels.
    // Views are written through, so a QImage store gets a buffer of its own
    // first.
    image_access_argb32 access_argb32()
    {
        if constexpr (std::is_same<Impl, image_freeimage>::value) {
            return impl.to_image_access_argb32();
        } else {
            if (empty())
                return {};
            assert_check(bytes_per_pixel() == 4, __FILE__, __LINE__, __PRETTY_FUNCTION__, "bytes_per_pixel()==4");
            return {reinterpret_cast<pixel_argb*>(row(0)), width(), height(), 0};
        }
    }

    // Loads a file with its tags, flags and orientation; the FreeImage store
    // also chooses the colour profile (image_load.cpp). A path starting with
    // ':' (a Qt resource) or direct set skips tags and orientation. True when
    // the image holds pixels afterwards; tags_unread tells whether the tags
    // could not be read.
    bool load(QString const& path, bool direct, bool reserved, bool correct_orientation);

    // Tone curves in place (image_tone.cpp): a power curve on the colour
    // channels, and a linear stretch that sends the darkest and brightest
    // percent of the pixels to black and white. Alpha stays.
    void gamma(float exponent);
    void adjust_black_white(float percent);

    // Effects (hv/effects/). A radius of 0 or less leaves the image as it is.
    // blur_box: mean over 2r + 1 pixels along the rows, the columns or both
    // (1- and 4-byte pixels). blur_transparent_adjacent: pulls covered or
    // opaque pixels back from transparent ones over a soft edge (the alpha of
    // 4-byte pixels, the bytes of 1-byte planes). shrink_from_transparent:
    // sets to 0 every byte of a 1-byte plane within r of a 0. shadow_artificial:
    // a drop shadow from the alpha channel of 4-byte pixels, its radii and
    // shift fractions of the longer side; a strength of 0 or less does nothing.
    void blur_box(int radius, bool rows, bool columns);
    void blur_transparent_adjacent(int radius);
    void shrink_from_transparent(int radius);
    void shadow_artificial(float strength, float shadow_blur, float mask_blur, float mask_shift, float mask_preblur);

    // Runs a colour transform in place over every pixel (4-byte images).
    void apply_icc_profile(void* transform)
    {
        static_assert(std::is_same<Impl, image_freeimage>::value || std::is_same<Impl, image_crossbreed>::value,
                      "colour transforms run on FreeImage and QImage stores");
        assert_check(impl.bytes_per_pixel() == 4, __FILE__, __LINE__, __PRETTY_FUNCTION__, "bytes_per_pixel()==4");
        if constexpr (std::is_same<Impl, image_freeimage>::value)
            apply_transform_in_place(transform, impl.data_ptr(), impl.width(), impl.height(), impl.bytes_per_line(),
                                     impl.number_of_bitplanes());
        else
            apply_transform_in_place(transform, impl.isNull() ? nullptr : impl.detach(), impl.width(), impl.height(),
                                     impl.bytesPerLine(), impl.bitPlaneCount());
    }

    // Writes the pixels (FreeImage with the colour profile, the fast PNG road,
    // or Qt for the other stores), then the tags through ExifTool, into a new
    // file that replaces the one at path only when complete. False when the
    // pixels could not be saved: the file at path is then as it was. When
    // given, result tells why a save failed, or whether the tags asked for
    // are in the saved file too. The image is not changed.
    bool save(QString const& path, std::string format, int quality, save_libraries library, bool copy_tags,
              bool reset_orientation, bool skip_metadata, save_result* result = nullptr) const;

    // Pixels only, as PNG in memory, each pixel's bytes as they lie in the
    // store. The caller frees the record's block.
    memory_plain<char> save_to_memory_fpng() const;
    // Replaces the pixels (not the tags or flags); false leaves the image as
    // it was.
    bool load_from_memory_fpng(memory_plain<char> const& data);

    // Turns or mirrors the pixels as an orientation code asks (2 mirror
    // left-right, 3 half turn, 4 mirror top-bottom, 5 transpose, 6 quarter
    // turn counter-clockwise, 7 transverse, 8 quarter turn clockwise); other
    // codes leave the image as it is. Tags and flags stay (image_orientation.cpp).
    void correct_orientation(int code);

    // Geometry (image_fill.cpp, image_scale_fast.cpp, image_scale_bilinear.cpp,
    // image_rotation.cpp, image_blur.cpp). Results are new images with an
    // empty tag map and false flags, unless they are a copy of this image.
    // The FreeImage forms work on 4-byte pixels (the scalings also on 1-byte
    // ones) and refuse others on the calling thread.
    void fill(pixel_type value);
    // result(x, y) = this(x + dx, y - dy), value where that lies outside:
    // positive dx moves the content left, positive dy down.
    image_unified translated(int dx, int dy, pixel_type value) const;
    // Nearest-neighbour sampling of the whole image into w x h.
    image_unified scaled_fast(int w, int h) const;
    // w x h sampled at source = destination · scale + (dx, dy); destination
    // pixels outside the source keep the initial value.
    image_unified scaled_and_translated_fast(int dx, int dy, int w, int h, float scale, bool centre) const;
    // Bilinear when growing in either dimension, exact area averages when
    // shrinking in both.
    image_unified scaled_bilinear(int w, int h) const;
    // Stack Blur of all four channels of 4-byte pixels, exact for every
    // radius up to 190184347, where its 64-bit sums end; a larger one is
    // refused with hv::exception. Other pixel sizes are reported and left as
    // they are.
    void blur(int radius);
    // Turned clockwise about the centre, same size, edge pixels repeated
    // where the turn uncovers the frame.
    image_unified rotated(float degrees, bool bilinear) const;

    // Drawing (image_line.cpp, image_path.cpp). The thin line sets whole
    // pixels; the wide one blends anti-aliased coverage, with an optional
    // joint to the segment (previous_x, previous_y)-(x0, y0) before it
    // (none when both are 0; a negative width or hardness repeats this
    // segment's).
    void draw_line(int x0, int y0, int x1, int y1, pixel_type colour);
    void draw_line(int x0, int y0, int x1, int y1, pixel_type colour, float line_width, float hardness,
                   int previous_x, int previous_y, float previous_width, float previous_hardness);
    void draw_path(std::vector<point_2d> const& points, pixel_type colour, float line_width, float hardness,
                   bool closed);
    // Even-odd fill; returns the number of pixels set.
    int draw_polygon(std::vector<point_2d> const& points, pixel_type colour, bool alpha_only);

    Impl impl;
    exif_tag_map exif_tags;
    bool is_jpeg = false;
    bool is_tiff = false;
    bool is_raw = false;
    // ExifTool could not be asked for the tags at the last load (it failed or
    // did not answer in time, or the file's compressed metadata was more than
    // it is handed): the tag map is empty for that reason, not because the
    // file has none.
    bool tags_unread = false;

private:
    static Impl make_store(int w, int h, bool opaque_black)
    {
        if constexpr (std::is_same<Impl, image_freeimage>::value) {
            if (opaque_black)
                return image_freeimage(w, h, pixel_argb(0xFF000000u));
            return image_freeimage::unfilled(w, h, 4);
        } else if constexpr (std::is_same<Impl, image_crossbreed>::value) {
            if (opaque_black)
                return image_crossbreed(w, h, pixel_argb(0xFF000000u));
            QImage pixels = unfilled_argb32(w, h);
            if (pixels.isNull() && w != 0 && h != 0)
                report_out_of_memory(w, h);
            return image_crossbreed(std::move(pixels));
        } else {
            Impl store(w, h);
            if (opaque_black && store.count > 0) {
                if constexpr (std::is_same<Impl, image_simple<4, unsigned char>>::value)
                    std::fill_n(reinterpret_cast<pixel_argb*>(store.data), store.count, pixel_argb(0xFF000000u));
                else
                    std::memset(store.data, 0, size_t(store.count) * size_t(store.bytes_per_pixel()));
            }
            return store;
        }
    }
};

template <>
image_unified<image_freeimage>::image_unified(QString const& path, bool direct, bool reserved,
                                              bool correct_orientation);

// A QImage store of w x h 32-bit pixels whose row y is copied from
// first_row + y * stride; opaque white where first_row is null.
image_unified<image_crossbreed> crossbreed_from_argb_rows(unsigned char const* first_row, int stride, int w, int h);

template <int N, typename T>
image_unified<image_crossbreed> image_simple<N, T>::to_crossbreed() const
{
    static_assert(N == 4, "only 4-channel buffers turn into QImage stores");
    return crossbreed_from_argb_rows(data, bytes_per_line(), width, height);
}

} // namespace hv
