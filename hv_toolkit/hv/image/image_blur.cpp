#include "hv/core/assert.h"
#include "hv/core/timer.h"
#include "hv/image/image_unified.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <vector>

namespace hv {

namespace {

// The weighted window sums reach 255 · (r + 1)², which 64 bits hold up to
// this radius.
constexpr int largest_radius = 190184347;

// Four channel sums of one moving window, in the order red, green, blue,
// alpha of a pixel_argb value.
struct channels {
    int64_t v[4] = {};

    static channels of(uint32_t p)
    {
        channels c;
        c.v[0] = int64_t(p >> 16 & 0xFF);
        c.v[1] = int64_t(p >> 8 & 0xFF);
        c.v[2] = int64_t(p & 0xFF);
        c.v[3] = int64_t(p >> 24);
        return c;
    }
    void add(channels const& o, int64_t weight = 1)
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

// sum / (r + 1)², the weighted mean of a channel, which lies in 0..255: a
// double estimate set right by one step, exact for every sum of any radius
// (a table of the quotients, as the algorithm is usually written, would
// grow with the square of the radius).
class mean_of {
public:
    explicit mean_of(int r)
        : divisor((int64_t(r) + 1) * (int64_t(r) + 1))
        , inverse(1.0 / double(divisor))
    {
    }

    uint32_t operator()(int64_t sum) const
    {
        // Held to 255 first: 256 times the divisor passes 64 bits at the
        // largest radius.
        int64_t q = std::min<int64_t>(int64_t(double(sum) * inverse), 255);
        int64_t const rest = sum - q * divisor;
        if (rest < 0)
            --q;
        else if (rest >= divisor)
            ++q;
        return uint32_t(q);
    }

    uint32_t pixel(channels const& sum) const
    {
        return (*this)(sum.v[3]) << 24 | (*this)(sum.v[0]) << 16 | (*this)(sum.v[1]) << 8 | (*this)(sum.v[2]);
    }

private:
    int64_t divisor;
    double inverse;
};

// One pass of the stack along a line of n pixels, at position x the sum of
// the pixels at x + i (clamped into the line) weighted r + 1 - |i| for i in
// -r..r, kept up to date as the stack does it: out holds the window's left
// half with its centre, in its right half. The stack's entries are read from
// the line again, and the first window is summed in closed form where it
// reaches past the line's ends, so that memory and the first window cost no
// more for a large radius than for one as long as the line.
template <typename Write> void stack_line(uint32_t const* line, int n, int r, Write write)
{
    int64_t const r1 = int64_t(r) + 1;
    auto const at = [line, n](int64_t i) { return channels::of(line[std::clamp<int64_t>(i, 0, n - 1)]); };
    channels sum;
    channels in;
    channels out;
    sum.add(at(0), r1 * (r1 + 1) / 2);
    out.add(at(0), r1);
    int64_t const inside = std::min<int64_t>(r, n - 1);
    for (int64_t i = 1; i <= inside; ++i) {
        channels const p = at(i);
        sum.add(p, r1 - i);
        in.add(p);
    }
    if (r > inside) {
        int64_t const beyond = r - inside;
        sum.add(at(n - 1), beyond * (beyond + 1) / 2);
        in.add(at(n - 1), beyond);
    }
    for (int x = 0; x < n; ++x) {
        write(x, sum);
        sum.sub(out);
        out.sub(at(int64_t(x) - r));
        in.add(at(int64_t(x) + r1));
        sum.add(in);
        channels const centre = at(int64_t(x) + 1);
        out.add(centre);
        in.sub(centre);
    }
}

// Along the rows, then along the columns, each line copied out first: the
// results go back into the pixels it is read from.
void stack_blur(uint32_t* pixels, int w, int h, int r)
{
    mean_of const mean(r);
    std::vector<uint32_t> line(size_t(std::max(w, h)));
    for (int y = 0; y < h; ++y) {
        uint32_t* const row = pixels + size_t(y) * size_t(w);
        std::copy_n(row, w, line.data());
        stack_line(line.data(), w, r, [row, &mean](int x, channels const& sum) { row[x] = mean.pixel(sum); });
    }
    for (int x = 0; x < w; ++x) {
        uint32_t* const column = pixels + x;
        for (int y = 0; y < h; ++y)
            line[size_t(y)] = column[size_t(y) * size_t(w)];
        stack_line(line.data(), h, r, [column, w, &mean](int y, channels const& sum) {
            column[size_t(y) * size_t(w)] = mean.pixel(sum);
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
    if (radius <= 0)
        return;
    check_radius(radius, largest_radius, "blur");
    if (empty())
        return;
    stack_blur(reinterpret_cast<uint32_t*>(row(0)), width(), height(), radius);
}

template void image_unified<image_simple<1, unsigned char>>::blur(int);
template void image_unified<image_simple<3, unsigned char>>::blur(int);
template void image_unified<image_simple<4, unsigned char>>::blur(int);
template void image_unified<image_freeimage>::blur(int);
template void image_unified<image_crossbreed>::blur(int);

} // namespace hv
