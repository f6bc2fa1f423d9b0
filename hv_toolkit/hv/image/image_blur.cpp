#include "hv/core/timer.h"
#include "hv/image/image_unified.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <vector>

namespace hv {

namespace {

// The division table holds 256 · (r + 1)² entries and a weighted sum reaches
// 255 · (r + 1)²: at this radius the table is 64 MB, and larger radii would
// soon overflow the sums.
constexpr int largest_radius = 254;

// Four channel sums of one moving window, in the order red, green, blue,
// alpha of a pixel_argb value.
struct channels {
    int v[4] = {};

    static channels of(uint32_t p)
    {
        channels c;
        c.v[0] = int(p >> 16 & 0xFF);
        c.v[1] = int(p >> 8 & 0xFF);
        c.v[2] = int(p & 0xFF);
        c.v[3] = int(p >> 24);
        return c;
    }
    void add(channels const& o, int weight = 1)
    {
        for (int i = 0; i < 4; ++i)
            v[i] += o.v[i] * weight;
    }
    void sub(channels const& o)
    {
        for (int i = 0; i < 4; ++i)
            v[i] -= o.v[i];
    }
};

// One pass of the stack along a line of n values: read(i) gives the value at
// index i (clamped by the caller's index table), write(i, sums) receives the
// weighted sums of position i.
template <typename Read, typename Write>
void stack_line(int n, int r, std::vector<int> const& next, std::vector<channels>& stack, Read read, Write write)
{
    int const div = 2 * r + 1;
    int const r1 = r + 1;
    channels sum, in_sum, out_sum;
    for (int i = -r; i <= r; ++i) {
        channels const p = read(std::min(n - 1, std::max(i, 0)));
        stack[size_t(i + r)] = p;
        sum.add(p, r1 - (i < 0 ? -i : i));
        if (i > 0)
            in_sum.add(p);
        else
            out_sum.add(p);
    }
    int pointer = r;
    for (int x = 0; x < n; ++x) {
        write(x, sum);
        sum.sub(out_sum);
        channels& entry = stack[size_t((pointer - r + div) % div)];
        out_sum.sub(entry);
        entry = read(next[size_t(x)]);
        in_sum.add(entry);
        sum.add(in_sum);
        pointer = (pointer + 1) % div;
        channels const& current = stack[size_t(pointer)];
        out_sum.add(current);
        in_sum.sub(current);
    }
}

void stack_blur(uint32_t* pixels, int w, int h, int r)
{
    int const r1 = r + 1;
    int const divsum = r1 * r1;
    std::vector<int> dv(size_t(256) * size_t(divsum));
    for (size_t i = 0; i < dv.size(); ++i)
        dv[i] = int(i / size_t(divsum));
    std::vector<channels> horizontal(size_t(w) * size_t(h));
    std::vector<channels> stack(size_t(2 * r + 1));
    std::vector<int> next(size_t(std::max(w, h)));

    for (int x = 0; x < w; ++x)
        next[size_t(x)] = std::min(x + r + 1, w - 1);
    for (int y = 0; y < h; ++y) {
        uint32_t const* const row = pixels + size_t(y) * size_t(w);
        channels* const out = horizontal.data() + size_t(y) * size_t(w);
        stack_line(
            w, r, next, stack, [row](int i) { return channels::of(row[i]); },
            [out, &dv](int i, channels const& sum) {
                for (int c = 0; c < 4; ++c)
                    out[i].v[c] = dv[size_t(sum.v[c])];
            });
    }

    for (int y = 0; y < h; ++y)
        next[size_t(y)] = std::min(y + r + 1, h - 1);
    for (int x = 0; x < w; ++x) {
        channels const* const column = horizontal.data() + x;
        stack_line(
            h, r, next, stack, [column, w](int i) { return column[size_t(i) * size_t(w)]; },
            [pixels, x, w, &dv](int i, channels const& sum) {
                pixels[size_t(i) * size_t(w) + size_t(x)] = uint32_t(dv[size_t(sum.v[3])]) << 24 |
                                                             uint32_t(dv[size_t(sum.v[0])]) << 16 |
                                                             uint32_t(dv[size_t(sum.v[1])]) << 8 |
                                                             uint32_t(dv[size_t(sum.v[2])]);
            });
    }
}

} // namespace

template <typename Impl> void image_unified<Impl>::blur(int radius)
{
    timer t("blur");
    int const pixel_size = bytes_per_pixel();
    if (!empty() && pixel_size != 4) {
        std::cout << "blur does not support images with " << pixel_size
                  << " bytes per pixel. Only 4 bytes per pixel are supported." << std::endl;
        return;
    }
    if (radius <= 0 || empty())
        return;
    stack_blur(reinterpret_cast<uint32_t*>(row(0)), width(), height(), std::min(radius, largest_radius));
}

template void image_unified<image_simple<1, unsigned char>>::blur(int);
template void image_unified<image_simple<3, unsigned char>>::blur(int);
template void image_unified<image_simple<4, unsigned char>>::blur(int);
template void image_unified<image_freeimage>::blur(int);
template void image_unified<image_crossbreed>::blur(int);

} // namespace hv
