#pragma once
// Pixel value types whose byte layout is the layout of the image buffers, so
// every image store can hand out pixels as references into its rows.
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace hv {

// 0xAARRGGBB; on the little-endian target the bytes in memory are B, G, R, A.
struct pixel_argb {
    uint32_t value = 0;

    constexpr pixel_argb() = default;
    constexpr pixel_argb(uint32_t v) : value(v) {}
    constexpr pixel_argb(unsigned char a, unsigned char r, unsigned char g, unsigned char b)
        : value((uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b)) {}

    constexpr operator uint32_t() const { return value; }
    constexpr unsigned char a() const { return static_cast<unsigned char>(value >> 24); }
    constexpr unsigned char r() const { return static_cast<unsigned char>(value >> 16); }
    constexpr unsigned char g() const { return static_cast<unsigned char>(value >> 8); }
    constexpr unsigned char b() const { return static_cast<unsigned char>(value); }
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(&value); }
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(&value); }
};
static_assert(sizeof(pixel_argb) == 4, "pixel_argb must be packed");

// Channels in memory order: N=1 value; N=3 red, green, blue; N=4 blue, green,
// red, alpha (the pixel_argb byte order). pixel<4, float> is a LUT colour.
template <int N, typename T = unsigned char>
struct pixel {
    T channel[N] = {};

    constexpr pixel() = default;
    template <typename... Args, typename = std::enable_if_t<sizeof...(Args) == N>>
    constexpr pixel(Args... values) : channel{static_cast<T>(values)...} {}

    constexpr T& operator[](int i) { return channel[i]; }
    constexpr T const& operator[](int i) const { return channel[i]; }
    bool operator==(pixel const& o) const
    {
        for (int i = 0; i < N; ++i)
            if (!(channel[i] == o.channel[i]))
                return false;
        return true;
    }
    bool operator!=(pixel const& o) const { return !(*this == o); }
};
static_assert(sizeof(pixel<3, unsigned char>) == 3, "pixel<3> must be packed");
static_assert(sizeof(pixel<4, unsigned char>) == 4, "pixel<4> must be packed");
static_assert(sizeof(pixel<4, float>) == 16, "pixel<4, float> must be packed");

// The grey fill value of one 8-bit FreeImage constructor; a type of its own so
// that it cannot be confused with pixel<1>.
struct pixel_w {
    unsigned char value = 0;
    constexpr pixel_w() = default;
    constexpr explicit pixel_w(unsigned char v) : value(v) {}
};

struct point_2d {
    int32_t x = 0;
    int32_t y = 0;
    constexpr point_2d() = default;
    constexpr point_2d(int32_t x_, int32_t y_) : x(x_), y(y_) {}
    constexpr bool operator==(point_2d const& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(point_2d const& o) const { return !(*this == o); }
};

} // namespace hv
