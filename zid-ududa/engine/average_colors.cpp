#include "engine/average_colors.h"

#include "hv/image_freeimage.h"
#include "hv/image_threaded_process.h"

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

    void add(uint32_t pixel)
    {
        r += (pixel >> 16) & 0xFF;
        g += (pixel >> 8) & 0xFF;
        b += pixel & 0xFF;
        ++count;
    }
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

// whole, dark, mid, light
using range_sums = std::array<color_sums, 4>;

// Range of a pixel by R + G + B: its level (R + G + B) / 3 in single
// precision, dark up to 64, mid up to 192.
std::array<unsigned char, 766> const& range_of_sum()
{
    static std::array<unsigned char, 766> const table = [] {
        std::array<unsigned char, 766> t{};
        for (int s = 0; s < 766; ++s) {
            float const level = float(s) / 3.0f;
            t[std::size_t(s)] = level <= 64.0f ? 1 : level <= 192.0f ? 2 : 3;
        }
        return t;
    }();
    return table;
}

// Decides "mask at this colour >= threshold" as the trilinear sample would,
// but settles most colours from their lattice cell alone: a cell whose eight
// corners all lie clearly on one side of the threshold gives a sample on that
// side too, since the sample is a convex blend of the corners up to rounding
// far below the margin. Only cells that straddle the threshold are sampled.
class mask_test {
public:
    mask_test(hv::lut_rgba_variable const& mask, float threshold)
        : mask_(mask)
        , threshold_(threshold)
    {
        uint32_t const edge = mask.edge;
        float const top = float(edge - 1);
        for (int v = 0; v < 256; ++v)
            cell_[std::size_t(v)] = hv::lut_cell(float(v) / 255.0f * top, edge);
        cells_ = edge - 1;
        verdict_.resize(std::size_t(cells_) * cells_ * cells_);
        float const margin = 1e-4f;
        for (uint32_t r = 0; r < cells_; ++r)
            for (uint32_t g = 0; g < cells_; ++g)
                for (uint32_t b = 0; b < cells_; ++b) {
                    float lo = 2.0f, hi = -2.0f;
                    for (int corner = 0; corner < 8; ++corner) {
                        float const w = mask.nodes[mask.index(r + (corner >> 2), g + ((corner >> 1) & 1), b + (corner & 1))][2];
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
        std::size_t const cell = (std::size_t(cell_[r]) * cells_ + cell_[g]) * cells_ + cell_[b];
        switch (verdict_[cell]) {
        case verdict::counts:
            return true;
        case verdict::skipped:
            return false;
        case verdict::sample:
            break;
        }
        return !(threshold_ > mask_.sample(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f)[2]);
    }

private:
    enum class verdict : unsigned char { sample, counts, skipped };

    hv::lut_rgba_variable const& mask_;
    float threshold_;
    std::array<uint32_t, 256> cell_{};
    uint32_t cells_ = 0;
    std::vector<verdict> verdict_;
};

void sum_rows(hv::image_access_argb32 image, int first_row, int end_row, mask_test const* test, range_sums& sums)
{
    auto const& range = range_of_sum();
    for (int y = first_row; y < end_row; ++y) {
        hv::pixel_argb const* row = image.data + std::ptrdiff_t(image.width + image.pad) * y;
        for (int x = 0; x < image.width; ++x) {
            uint32_t const p = row[x].value;
            if (test && !test->counts(p))
                continue;
            sums[0].add(p);
            unsigned const s = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
            sums[range[s]].add(p);
        }
    }
}

} // namespace

uint64_t get_average_colors(hv::image_access_argb32 image, average& whole, average& dark, average& mid,
                            average& light, hv::lut_rgba_variable const* mask, float threshold)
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
        work.emplace_back([&, i] {
            sum_rows(image, bands[i].top(), bands[i].bottom() + 1, test ? &*test : nullptr, partial[i]);
        });
    hv::loops::run_bands(hv::loops::pool<hv::image_freeimage, 0>(hv::loops::worker_count()), work,
                         int64_t(image.width) * image.height);

    range_sums sums;
    for (range_sums const& p : partial)
        for (int k = 0; k < 4; ++k)
            sums[std::size_t(k)].add(p[std::size_t(k)]);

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

