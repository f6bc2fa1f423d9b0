#include "engine/average_colors.h"

#include "hv/image/image_freeimage.h"
#include "hv/image/image_threaded_process.h"

#include <QRect>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace {

using average = hv::pixel<4, unsigned char>;

struct color_sums {
    uint64_t r = 0, g = 0, b = 0, count = 0;

    void add(color_sums const& o)
    {
        r += o.r;
        g += o.g;
        b += o.b;
        count += o.count;
    }
    average mean() const
    {
        if (count == 0)
            return average(0, 0, 0, 255);
        return average(b / count, g / count, r / count, 255);
    }
};

// Indexed by range: 1 dark, 2 mid, 3 light (0 unused). Every counted pixel
// falls into exactly one range, so the whole image's sums are their total.
using range_sums = std::array<color_sums, 4>;

// Range of a pixel by R + G + B: its level (R + G + B) / 3 in single
// precision, dark up to 64, mid up to 192.
std::array<unsigned char, 766> const& range_of_sum()
{
    static std::array<unsigned char, 766> const table = [] {
        std::array<unsigned char, 766> t {};
        for (int s = 0; s < 766; ++s) {
            float const level = float(s) / 3.0f;
            t[std::size_t(s)] = level <= 64.0f ? 1 : level <= 192.0f ? 2 : 3;
        }
        return t;
    }();
    return table;
}

// Decides "mask at this colour >= threshold" exactly as the mask's trilinear
// sample would, but settles most colours from their lattice cell alone: a
// cell whose eight corners all lie clearly on one side of the threshold gives
// a sample on that side too, since the sample is a convex blend of the
// corners up to rounding far below the margin. Colours in cells that straddle
// the threshold are interpolated on the red channel only, with the sampler's
// own positions, fractions and blend, so the decision is the same bit for bit.
class mask_test {
public:
    mask_test(hv::lut_rgba_variable const& mask, float threshold)
        : threshold_(threshold)
        , edge_(mask.edge)
    {
        float const top = float(edge_ - 1);
        for (int v = 0; v < 256; ++v) {
            float const x = float(v) / 255.0f * top;
            cell_[std::size_t(v)] = hv::lut_cell(x, edge_);
            fraction_[std::size_t(v)] = x - float(cell_[std::size_t(v)]);
        }
        red_.resize(mask.nodes.size());
        for (std::size_t i = 0; i < red_.size(); ++i)
            red_[i] = mask.nodes[i][2];

        cells_ = edge_ - 1;
        verdict_.resize(std::size_t(cells_) * cells_ * cells_);
        float const margin = 1e-4f;
        for (uint32_t r = 0; r < cells_; ++r)
            for (uint32_t g = 0; g < cells_; ++g)
                for (uint32_t b = 0; b < cells_; ++b) {
                    float lo = 2.0f, hi = -2.0f;
                    for (int corner = 0; corner < 8; ++corner) {
                        float const w = red_[node(r + (corner >> 2), g + ((corner >> 1) & 1), b + (corner & 1))];
                        lo = std::min(lo, w);
                        hi = std::max(hi, w);
                    }
                    verdict cell = verdict::sample;
                    if (lo >= threshold + margin)
                        cell = verdict::counts;
                    else if (hi < threshold - margin)
                        cell = verdict::skipped;
                    verdict_[(std::size_t(r) * cells_ + g) * cells_ + b] = cell;
                }
    }

    bool counts(uint32_t pixel) const
    {
        unsigned const r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        uint32_t const cr = cell_[r], cg = cell_[g], cb = cell_[b];
        switch (verdict_[(std::size_t(cr) * cells_ + cg) * cells_ + cb]) {
        case verdict::counts:
            return true;
        case verdict::skipped:
            return false;
        case verdict::sample:
            break;
        }
        float const fr = fraction_[r], fg = fraction_[g], fb = fraction_[b];
        std::size_t const step_r = std::size_t(edge_) * edge_;
        std::size_t const step_g = edge_;
        float const* n = red_.data() + node(cr, cg, cb);
        float const c00 = hv::lut_lerp(n[0], n[step_r], fr);
        float const c01 = hv::lut_lerp(n[1], n[step_r + 1], fr);
        float const c10 = hv::lut_lerp(n[step_g], n[step_r + step_g], fr);
        float const c11 = hv::lut_lerp(n[step_g + 1], n[step_r + step_g + 1], fr);
        float const c0 = hv::lut_lerp(c00, c10, fg);
        float const c1 = hv::lut_lerp(c01, c11, fg);
        return !(threshold_ > hv::lut_lerp(c0, c1, fb));
    }

private:
    enum class verdict : unsigned char { sample, counts, skipped };

    std::size_t node(uint32_t r, uint32_t g, uint32_t b) const { return (std::size_t(r) * edge_ + g) * edge_ + b; }

    float threshold_;
    uint32_t edge_;
    std::array<uint32_t, 256> cell_ {};
    std::array<float, 256> fraction_ {};
    std::vector<float> red_;
    uint32_t cells_ = 0;
    std::vector<verdict> verdict_;
};

void sum_rows(hv::image_access_argb32 image, int first_row, int end_row, mask_test const* test, range_sums& sums)
{
    auto const& range = range_of_sum();
    // Neighbouring pixels often share their colour; the decision depends on
    // the colour alone.
    uint32_t last_colour = 0xFFFFFFFFu;
    bool last_counts = true;
    for (int y = first_row; y < end_row; ++y) {
        hv::pixel_argb const* row = image.data + std::ptrdiff_t(image.width + image.pad) * y;
        // A row's sums fit 32 bits for rows up to 16 million pixels.
        uint32_t acc[4][4] = {};
        for (int x = 0; x < image.width; ++x) {
            uint32_t const p = row[x].value;
            if (test) {
                uint32_t const colour = p & 0xFFFFFFu;
                if (colour != last_colour) {
                    last_colour = colour;
                    last_counts = test->counts(p);
                }
                if (!last_counts)
                    continue;
            }
            unsigned const r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            uint32_t* const a = acc[range[r + g + b]];
            a[0] += r;
            a[1] += g;
            a[2] += b;
            a[3] += 1;
        }
        for (int k = 1; k < 4; ++k) {
            color_sums& s = sums[std::size_t(k)];
            s.r += acc[k][0];
            s.g += acc[k][1];
            s.b += acc[k][2];
            s.count += acc[k][3];
        }
    }
}

} // namespace

uint64_t get_average_colors(hv::image_access_argb32 image, average& whole, average& dark, average& mid, average& light,
    hv::lut_rgba_variable const* mask, float threshold)
{
    std::vector<QRect> bands;
    if (image.data && image.width > 0 && image.height > 0)
        bands = hv::loops::split_into_bands(QRect(0, 0, image.width, image.height), hv::loops::worker_count(), false);

    std::optional<mask_test> test;
    if (mask && !bands.empty())
        test.emplace(*mask, threshold);

    // Integer sums do not depend on the order of addition, so bands give the
    // same result as one pass.
    std::vector<range_sums> partial(bands.size());
    std::vector<std::function<void()>> work;
    for (std::size_t i = 0; i < bands.size(); ++i)
        work.emplace_back(
            [&, i] { sum_rows(image, bands[i].top(), bands[i].bottom() + 1, test ? &*test : nullptr, partial[i]); });
    hv::loops::run_bands(
        hv::loops::pool<hv::image_freeimage, 0>(hv::loops::worker_count()), work, int64_t(image.width) * image.height);

    range_sums sums;
    for (range_sums const& p : partial)
        for (int k = 1; k < 4; ++k) {
            sums[std::size_t(k)].add(p[std::size_t(k)]);
            sums[0].add(p[std::size_t(k)]);
        }

    color_sums& d = sums[1];
    color_sums& m = sums[2];
    color_sums& l = sums[3];
    if (d.count == 0)
        d = m.count ? m : l;
    if (m.count == 0)
        m = d;
    if (l.count == 0)
        l = m;

    whole = sums[0].mean();
    dark = d.mean();
    mid = m.mean();
    light = l.mean();
    return sums[0].count;
}
