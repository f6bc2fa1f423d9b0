#pragma once
// Grading pixels through a LUT: every 4-byte pixel (B, G, R, A in memory) is
// replaced by the LUT's 8-bit sample at its red, green and blue, alpha taken
// from the LUT; the fast paths give the same bytes as the per-pixel
// reference. Graded images (the preview, the saved graded image) keep their
// own alpha instead: transparency is not the look's to change.
#include "hv/image/image_access.h"
#include "hv/image/pixel.h"
#include "hv/lut/lut_rgba_variable.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace hv {

struct lut_grading_tables;

// One LUT component to a byte: v * 255 in single precision, widened, plus
// 0.5, truncated. Values beyond the byte range (a LUT read from a file may
// hold them) saturate instead of wrapping; NaN gives 0.
inline unsigned char lut_grade_channel(float v)
{
    double const t = static_cast<double>(v * 255.0f) + 0.5;
    if (!(t >= 0.0))
        return 0;
    if (t >= 255.0)
        return 255;
    return static_cast<unsigned char>(static_cast<int>(t));
}

// The reference rule for one pixel, straight from lut_rgba_variable::sample8.
inline pixel_argb lut_grade_pixel(lut_rgba_variable const& lut, pixel_argb p)
{
    lut_rgba_variable::color const c = lut.sample8(p.r(), p.g(), p.b());
    return pixel_argb(lut_grade_channel(c[3]), lut_grade_channel(c[2]), lut_grade_channel(c[1]),
                      lut_grade_channel(c[0]));
}

enum class lut_grading_path {
    automatic, // the AVX2 kernel when the processor has it, else the baseline kernel
    reference, // lut_grade_pixel for every pixel
    baseline,  // table kernel with SSE4.1
    avx2,      // table kernel with AVX2; only where the processor has it
};

// A LUT prepared for grading many pixels. The table kernels read a table of
// the LUT's lattice already interpolated along red for each of the 256 red
// levels, so each pixel needs four reads and three of the seven
// interpolations, in the same order and precision as sample8. LUTs whose
// table would be too large (and edge 256, which sample8 reads directly) take
// the reference path.
class lut_grading {
public:
    // The LUT must outlive this object and stay unchanged while it is used.
    explicit lut_grading(lut_rgba_variable const& lut, lut_grading_path path = lut_grading_path::automatic);

    // Grades count contiguous pixels in place. Safe to call from several
    // threads at once on disjoint pixels.
    void apply(pixel_argb* pixels, std::size_t count) const;

    // The same, each pixel keeping its own alpha: the rule of graded images.
    void apply_keeping_alpha(pixel_argb* pixels, std::size_t count) const;

    // For the on-screen preview, regraded at every fader step: as
    // apply_keeping_alpha, but on the AVX2 path the interpolations run in
    // single precision, which parts from the rule by at most one code value
    // where a channel's value lies within a rounding error of a half. Reads
    // count pixels at `from` and writes them graded at `to` (the same place,
    // or one that does not overlap it).
    void apply_for_display(pixel_argb const* from, pixel_argb* to, std::size_t count) const;
    // Grades height rows of width pixels, row y at first + y * pitch bytes.
    void apply(unsigned char* first, int width, int height, std::ptrdiff_t pitch) const;

    // The path chosen: never automatic.
    lut_grading_path path() const { return path_; }

    // Largest edge graded through the table (its size grows with edge^2).
    static constexpr uint32_t max_table_edge = 33;

private:
    // Grades, keeping the bits of `kept` from each pixel.
    void run(pixel_argb* pixels, std::size_t count, uint32_t kept) const;
    // The kernels' view of the tables.
    lut_grading_tables tables(uint32_t kept) const;

    lut_rgba_variable const* lut_;
    lut_grading_path path_;
    // Indexed by (red level, green node, blue node), four components each.
    std::unique_ptr<float[]> red_stage_;
    // Per 8-bit level, the same on every axis: the node offset of its cell
    // along green (cell * edge) and along blue (cell), the fraction, and 1 -
    // fraction in double precision.
    std::vector<uint32_t> offset_g_;
    std::vector<uint32_t> offset_b_;
    std::vector<float> fraction_;
    std::vector<double> rest_;
};

// Grades every pixel of the view in place, each keeping its own alpha, its
// rows split into bands on the parallel image loops' pool; returns when all
// bands are done.
void lut_grade_image(image_access_argb32 view, lut_rgba_variable const& lut);

} // namespace hv
