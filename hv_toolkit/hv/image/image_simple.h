#pragma once
// A bare pixel buffer of N channels per pixel, rows packed top row first.
// The pixels start 16-byte aligned with at least 16 spare bytes behind the
// last one, so vector kernels may read a full register past the end.
#include "hv/core/assert.h"
#include "hv/core/large_blocks.h"
#include "hv/image/image_freeimage.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace hv {

template <typename Impl>
class image_unified;
class image_crossbreed;

template <int N, typename T = unsigned char>
class image_simple {
    static_assert(N == 1 || N == 3 || N == 4, "image_simple holds 1, 3 or 4 channels");
    static_assert(sizeof(T) == 1, "image_simple holds byte channels");

public:
    image_simple() = default;

    // Pixels uninitialised.
    image_simple(int w, int h) { allocate(w, h); }

    explicit image_simple(image_freeimage const& src);

    image_simple(image_simple const& other)
    {
        allocate(other.width, other.height);
        if (count > 0)
            std::memcpy(data, other.data, size_t(count) * N);
    }

    image_simple(image_simple&& other) noexcept { take(other); }

    image_simple& operator=(image_simple const& other)
    {
        if (this != &other) {
            image_simple copy(other);
            release();
            take(copy);
        }
        return *this;
    }

    image_simple& operator=(image_simple&& other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }

    ~image_simple() { release(); }

    int bytes_per_pixel() const { return N; }
    int bytes_per_line() const { return width * N; }
    unsigned char* row(int y) const { return data + int64_t(y) * width * N; }

    // N == 4 only.
    image_unified<image_crossbreed> to_crossbreed() const;

    // Replaces the pixels by a file read through Qt's image readers
    // (image_load_qimage.cpp); the flag and the tags play no part.
    void load_via_qimage(QString const& path, bool reserved, exif_tag_map const& tags);

    int width = 0;
    int height = 0;
    void* block = nullptr;
    unsigned char* data = nullptr;
    int64_t count = 0;

private:
    void allocate(int w, int h)
    {
        HV_ASSERT(w >= 0 && h >= 0);
        int64_t const n = int64_t(w) * h;
        if (n > 0) {
            block = large_blocks::acquire(block_bytes(n));
            if (!block)
                throw std::bad_alloc();
            data = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(block) + 16) & ~uintptr_t(15));
        }
        width = w;
        height = h;
        count = n;
    }

    static size_t block_bytes(int64_t pixels) { return size_t(pixels) * N + 32; }

    void release()
    {
        if (block)
            large_blocks::release(block, block_bytes(count));
        block = nullptr;
        data = nullptr;
        width = height = 0;
        count = 0;
    }

    // Rows of N-byte pixels; a conversion that came out shorter leaves the
    // rest of this buffer as it was.
    void copy_rows(image_freeimage const& from)
    {
        for (int y = 0; y < height && y < from.height(); ++y)
            std::memcpy(row(y), from.data_row(y), size_t(width) * N);
    }

    void take(image_simple& other)
    {
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
        block = std::exchange(other.block, nullptr);
        data = std::exchange(other.data, nullptr);
        count = std::exchange(other.count, 0);
    }
};

template <int N, typename T>
image_simple<N, T>::image_simple(image_freeimage const& src)
{
    if constexpr (N == 1 || N == 4) {
        if (src.bytes_per_pixel() == N) {
            allocate(src.width(), src.height());
            copy_rows(src);
        } else {
            image_freeimage converted(src);
            if constexpr (N == 1)
                converted.convert_to_8_bits();
            else
                converted.set_bytes_per_pixel(4);
            allocate(src.width(), src.height());
            copy_rows(converted);
        }
    } else {
        if (src.bytes_per_pixel() != 3)
            throw exception("ERROR: unsupported image conversion.");
        allocate(src.width(), src.height());
        // FreeImage keeps blue first; pixel<3> is red, green, blue.
        for (int y = 0; y < height; ++y) {
            unsigned char const* in = src.data_row(y);
            unsigned char* out = row(y);
            for (int x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
    }
}

} // namespace hv
