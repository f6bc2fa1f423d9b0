/*
 * LUT operations of the look engine. Chroma edits take every node through an 8-bit HCL round trip,
 * spread across the image-loop workers. There is mask blending and tone merging of 17-point LUTs,
 * black and white points measured from a histogram of R + G + B and mapped onto the nodes, and
 * tinting, self-application and delta application. All chroma edits go through chroma_round_trips,
 * which bands the combined node count of every LUT it is given. adjust_lut_black_white measures
 * the points only while results lacks them, so a new source needs new_source first.
 */
#include "engine/lut_operations.h"

#include "hv/core/assert.h"
#include "hv/image/color_conversion.h"
#include "hv/image/image_freeimage.h"
#include "hv/image/image_threaded_process.h"

#include <QRect>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using lut = hv::lut_rgba_variable;
using color = lut::color;

// Node count of a 17-point lattice, 4913.
constexpr std::size_t node_count17 = 17 * 17 * 17;

// A node's HCL round trip costs about as much as this many pixels of the
// image loops: the build repeats it on every fader step, so the lattice is
// worth spreading over the workers.
constexpr int64_t pixels_per_round_trip = 64;

// The round trip of one node through 8-bit HCL, new_chroma(node index,
// chroma) changing its chroma; the colour comes back as multiples of 1/255.
template <typename Edit>
void chroma_round_trip_node(lut& l, std::size_t i, Edit const& new_chroma)
{
    color& n = l.nodes[i];
    int h = 0, c = 0, lightness = 0;
    // Nodes hold blue, green, red, so index 2 goes in as red. Each channel is truncated to a byte
    // first.
    hv::rgb_to_hcl(hv::lut_truncate8(n[2]), hv::lut_truncate8(n[1]), hv::lut_truncate8(n[0]), h, c, lightness);
    int r = 0, g = 0, b = 0;
    hv::hcl_to_rgb_8<int>(h, new_chroma(i, c), lightness, r, g, b);
    // Alpha is always reset to 1.
    n = color(b / 255.0f, g / 255.0f, r / 255.0f, 1.0f);
}

// Takes every node of each LUT through chroma_round_trip_node with the LUT's
// own edit. The nodes are independent: bands of them, across all the LUTs,
// run on the image loops' pool in one go, so that several LUTs wait for the
// workers once.
template <typename Edit>
void chroma_round_trips(std::vector<std::pair<lut*, Edit>> const& edits)
{
    std::size_t nodes = 0;
    for (auto const& e : edits)
        nodes += e.first->nodes.size();
    if (nodes == 0)
        return;
    int const workers = hv::loops::worker_count();
    std::vector<std::function<void()>> work;
    // The bands run over a one-row rectangle as wide as the total node count, so each band's
    // columns are a range of global node indices.
    for (QRect const& band : hv::loops::split_into_bands(QRect(0, 0, int(nodes), 1), workers, true))
        work.emplace_back([&edits, band] {
            std::size_t first = 0;
            for (auto const& e : edits) {
                std::size_t const count = e.first->nodes.size();
                std::size_t const from = std::max(first, std::size_t(band.left()));
                // right() is inclusive, hence the +1. Example with two LUTs of 4913 nodes and a
                // band of 4000..5999: the first LUT does nodes 4000..4912, the second 0..1086.
                std::size_t const to = std::min(first + count, std::size_t(band.right()) + 1);
                for (std::size_t i = from; i < to; ++i)
                    chroma_round_trip_node(*e.first, i - first, e.second);
                first += count;
            }
        });
    // The work estimate passed is 64 pixels per node.
    hv::loops::run_bands(
        hv::loops::pool<hv::image_freeimage, 0>(workers), work, int64_t(nodes) * pixels_per_round_trip);
}

template <typename Edit> void chroma_round_trip(lut& l, Edit new_chroma)
{
    chroma_round_trips(std::vector<std::pair<lut*, Edit>> { { &l, new_chroma } });
}

// trunc(c * factor) in single precision. The HCL conversion limits chroma to
// 0..100000 anyway; limiting first keeps the integer conversion defined for
// any factor. A NaN factor changes nothing.
int scaled_chroma(int c, float factor)
{
    float const v = static_cast<float>(c) * factor;
    if (std::isnan(v))
        return c;
    return static_cast<int>(std::clamp(v, 0.0f, 100000.0f));
}

// The LUT interpolation on all four components; a node of alpha exactly 0
// carries no colour, so its colour channels are taken from b.
color lerp_node(color const& a, color const& b, float w)
{
    color out;
    for (int c = 0; c < 3; ++c)
        out[c] = a[3] == 0.0f ? b[c] : hv::lut_lerp(a[c], b[c], w);
    out[3] = hv::lut_lerp(a[3], b[3], w);
    return out;
}

bool is_lattice17(lut const& l)
{
    // Both the edge and the stored node count must match.
    return l.edge == 17 && l.nodes.size() == node_count17;
}

// Counts the pixels of each level sum R + G + B (the last bin also takes
// 765), in bands over the parallel image loops; the bands' counts are summed.
std::array<uint64_t, 765> level_histogram(hv::image_access_argb32 source)
{
    std::array<uint64_t, 765> total{};
    if (!source.data || source.width <= 0 || source.height <= 0)
        return total;
    std::vector<QRect> const bands = hv::loops::split_into_bands(QRect(0, 0, source.width, source.height),
                                                                 hv::loops::worker_count(), false);
    // Row pitch in pixels: the width plus the row padding.
    std::ptrdiff_t const pitch = std::ptrdiff_t(source.width) + source.pad;
    std::vector<std::array<uint64_t, 765>> partial(bands.size(), std::array<uint64_t, 765>{});
    std::vector<std::function<void()>> work;
    for (std::size_t k = 0; k < bands.size(); ++k) {
        work.emplace_back([&partial, &bands, source, pitch, k] {
            auto& bins = partial[k];
            for (int y = bands[k].top(); y <= bands[k].bottom(); ++y) {
                hv::pixel_argb const* row = source.data + y * pitch;
                for (int x = 0; x < source.width; ++x) {
                    uint32_t const p = row[x].value;
                    uint32_t const sum = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
                    // The sum runs from 0 to 765, and 765 falls into bin 764.
                    ++bins[std::min<uint32_t>(sum, 764)];
                }
            }
        });
    }
    hv::loops::run_bands(hv::loops::pool<hv::image_freeimage, 0>(hv::loops::worker_count()), work,
                         int64_t(source.width) * source.height);
    for (auto const& bins : partial)
        for (std::size_t i = 0; i < total.size(); ++i)
            total[i] += bins[i];
    return total;
}

void measure_black_white(hv::image_access_argb32 source, float percent, look_analysis_results& results)
{
    std::array<uint64_t, 765> const bins = level_histogram(source);
    // Empty or invalid images count as 0 pixels, which gives n = 0.
    int64_t const pixels = (source.data && source.width > 0 && source.height > 0)
                               ? int64_t(source.width) * source.height
                               : 0;
    float const limit = (percent / 100.0f) * static_cast<float>(pixels);
    // For example, 0.1 percent of 1,000,000 pixels gives n = 1000. NaN gives 0, and a negative
    // percent clamps to -1 so that the first bin already exceeds it.
    int64_t const n = std::isnan(limit) ? 0 : static_cast<int64_t>(std::clamp(limit, -1.0f, 9.0e18f));

    // If no running count ever exceeds n, for example on an image with no pixels, black stays 764
    // and white stays 0.
    int black = 764;
    int64_t running = 0;
    for (int i = 0; i < 765; ++i) {
        running += int64_t(bins[std::size_t(i)]);
        if (running > n) {
            // The black point is the bin before the one where more than n pixels have been
            // counted, and never below 0.
            black = std::max(i - 1, 0);
            break;
        }
    }
    int white = 0;
    running = 0;
    for (int j = 764; j >= 0; --j) {
        running += int64_t(bins[std::size_t(j)]);
        if (running > n) {
            // The white point is the bin after the one where the count from the bright end exceeds
            // n, capped at 764.
            white = j < 764 ? j + 1 : 764;
            break;
        }
    }
    // Dividing by 3 and 255 turns a level sum into one channel on 0..1: 764 gives about 0.9987.
    results.black_point = static_cast<float>(black) / 3.0f / 255.0f;
    results.white_point = static_cast<float>(white) / 3.0f / 255.0f;
    results.black_white_cached = true;
}

// trunc(c * factor) as an edit of chroma_round_trips.
struct chroma_scale {
    float factor;
    int operator()(std::size_t, int c) const { return scaled_chroma(c, factor); }
};

} // namespace

// Amount 0.3 keeps 70 percent of each node's chroma.
void lut_remove_chroma(lut& l, float amount) { chroma_round_trip(l, chroma_scale { 1.0f - amount }); }

// Amount 0.3 multiplies each node's chroma by 1.3.
void lut_boost_chroma_proportional(lut& l, float amount) { chroma_round_trip(l, chroma_scale { 1.0f + amount }); }

void lut_scale_chroma(std::vector<std::pair<lut*, float>> const& luts)
{
    std::vector<std::pair<lut*, chroma_scale>> edits;
    for (auto const& l : luts)
        edits.emplace_back(l.first, chroma_scale { l.second });
    // All the LUTs go through one banded pass, so the workers are waited on once.
    chroma_round_trips(edits);
}

void lut_add_chroma(lut& l, int amount, hv::lut_mask<17> mask, hv::mask_mode mode)
{
    HV_ASSERT(is_lattice17(l));
    bool const inverted = mode == hv::mask_mode::inverted;
    chroma_round_trip(l, [&mask, inverted, amount](std::size_t i, int c) {
        float const m = mask[i];
        float const w = inverted ? 1.0f - m : m;
        float const add = w * static_cast<float>(amount) * 1000.0f;
        // Chroma up to 1000 gets nothing added, chroma from 7000 gets the full amount, and values
        // in between ramp linearly. For example, c = 4000 with amount 10 and weight 1 adds 10000 *
        // 0.5 = 5000, giving 9000.
        float const gate = c <= 1000 ? 0.0f : c <= 7000 ? static_cast<float>(c - 1000) / 6000.0f : 1.0f;
        float const delta = add * gate;
        // The delta is clamped before the integer conversion, and NaN adds nothing.
        int const more = std::isnan(delta) ? 0 : static_cast<int>(std::clamp(delta, -200000.0f, 200000.0f));
        return std::clamp(c + more, 0, 100000);
    });
}

void blend_luts_by_mask(hv::lut_mask<17> const& mask, lut& a, lut const& b, int mode)
{
    if (a.edge != 17 || b.edge != 17)
        throw hv::exception("Edge length of both LUTs must be " + std::to_string(17) + ". Got a=" +
                            std::to_string(a.edge) + " and b=" + std::to_string(b.edge));
    HV_ASSERT(a.nodes.size() == node_count17 && b.nodes.size() == node_count17);
    // Any mode other than 0 or 1 leaves a unchanged.
    if (mode != 0 && mode != 1)
        return;
    for (std::size_t i = 0; i < node_count17; ++i) {
        float const m = mask.at(i);
        // Mode 0 moves a toward b by the mask weight, and mode 1 by one minus the weight.
        float const w = mode == 0 ? m : 1.0f - m;
        // A NaN or infinite weight leaves that node as it was.
        if (!std::isfinite(w))
            continue;
        a.nodes[i] = lerp_node(a.nodes[i], b.nodes[i], w);
    }
}

lut merge_luts(lut const& dark, lut const& mid, lut const& light)
{
    HV_ASSERT(is_lattice17(dark) && is_lattice17(mid) && is_lattice17(light));
    lut result(17, false);
    for (unsigned r = 0; r < 17; ++r)
        for (unsigned g = 0; g < 17; ++g)
            for (unsigned b = 0; b < 17; ++b) {
                std::size_t const i = result.index(r, g, b);
                // 0.0625 is 1/16, so node 16 sits at exactly 1.
                color const identity(std::min(b * 0.0625f, 1.0f), std::min(g * 0.0625f, 1.0f),
                                     std::min(r * 0.0625f, 1.0f), 1.0f);
                float const t = (identity[1] + identity[2] + identity[0]) / 3.0f;
                // t is the mean level. From 0 to 0.5 the node blends dark into mid by 2t, and
                // above that mid into light. A grey node at index 8 gets mid alone, and node (16,
                // 16, 16) gets light alone.
                result.nodes[i] = t <= 0.5f ? lerp_node(dark.nodes[i], mid.nodes[i], 2.0f * t)
                                            : lerp_node(mid.nodes[i], light.nodes[i], (t - 0.5f) * 2.0f);
            }
    return result;
}

void adjust_lut_black_white(hv::image_access_argb32 source, lut& l, float percent, float amount,
                            look_analysis_results& results)
{
    // The points are measured only when they are not cached, so source is read only then.
    if (!results.black_white_cached)
        measure_black_white(source, percent, results);
    float const black = results.black_point;
    float const white = results.white_point;

    float scale = 1.0f;
    float offset = 0.0f;
    if (amount < 0.0f) {
        // Example for amount -1: scale 1.3 and offset -0.15.
        scale = 1.0f - 0.3f * amount;
        offset = 0.15f * amount;
    } else if (amount > 0.0f && amount <= 1.0f) {
        float const new_black = black * amount;
        float const new_white = white + (1.0f - amount) * (1.0f - white);
        // Example with black 0.05, white 0.9 and amount 0.5: new black 0.025, new white 0.95,
        // scale 0.925 and offset 0.025. Amount 1 maps 0..1 onto black..white, the same mapping as
        // any amount above 1.
        scale = new_white - new_black;
        offset = new_black;
    } else if (amount > 1.0f) {
        scale = white - black;
        offset = black;
    } else {
        // 0, and a NaN that came from a division upstream: no change.
        return;
    }
    for (color& n : l.nodes)
        for (int c = 0; c < 3; ++c)
            n[c] = hv::lut_clamp_unit(n[c] * scale + offset);
}

hv::lut_rgba_variable const& lut_identity17()
{
    // Built on first use and shared by every caller.
    static lut const identity(17, true);
    return identity;
}

// The ends t = 0 and t = 1 take the curve's limit instead of dividing by zero.
float lut_tint_curve(float v, float t)
{
    if (t <= 0.5f) {
        float const d = 2.0f * t;
        if (d == 0.0f)
            return v >= 1.0f ? 1.0f : 0.0f;
        // Example for t = 0.25 and v = 0.8: 1 - 0.2 / 0.5 = 0.6. At t = 0.5, v comes back
        // unchanged.
        return hv::lut_clamp_unit(1.0f - (1.0f - v) / d);
    }
    float const d = 2.0f * (1.0f - t);
    if (d == 0.0f)
        return v <= 0.0f ? 0.0f : 1.0f;
    // Example for t = 0.75 and v = 0.4: 0.4 / 0.5 = 0.8.
    return hv::lut_clamp_unit(v / d);
}

void colorize_lut(lut& l, color const& tint, float amount)
{
    for (color& node : l.nodes) {
        for (int c = 0; c < 3; ++c)
            node[c] = hv::lut_lerp(node[c], lut_tint_curve(node[c], tint[c]), amount);
        // Alpha moves toward 1 by the same amount.
        node[3] = hv::lut_lerp(node[3], 1.0f, amount);
    }
}

void apply_lut_to_self(lut& l, float amount)
{
    if (amount == 0.0f)
        return;
    // The copy lets every node be sampled from the unchanged LUT, whatever order the nodes are
    // rewritten in.
    lut const before = l;
    for (color& node : l.nodes) {
        // The node's channels are passed red first, since they are stored blue, green, red.
        color const sample = before.sample(node[2], node[1], node[0]);
        if (amount == 1.0f) {
            // At amount 1 the sample replaces the node outright, alpha included.
            node = sample;
            continue;
        }
        for (int c = 0; c < 4; ++c)
            node[c] = hv::lut_lerp(node[c], sample[c], amount);
    }
}

void apply_delta_lut(lut& l, lut const& delta, float amount)
{
    if (l.edge != 17 || delta.edge != 17)
        throw hv::exception("apply_delta_lut: both LUTs must have 17 points per axis");
    lut const& identity = lut_identity17();
    for (std::size_t i = 0; i < l.nodes.size(); ++i) {
        color& node = l.nodes[i];
        for (int c = 0; c < 3; ++c)
            node[c] = hv::lut_clamp_unit(node[c] + (delta.nodes[i][c] - identity.nodes[i][c]) * amount);
        // Alpha is always set to 1.
        node[3] = 1.0f;
    }
}
