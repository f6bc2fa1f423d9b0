/*
 * Converts 8-bit BGRA pixels from one ICC profile to another. The constructor makes a Little CMS
 * transform, then tries to build fixed-point tables for plain matrix/shaper profiles: input curves
 * to 1.14 linear light, one joined 3×3 matrix, and output curves sampled over
 * bgra_transform_steps. The tables replace the Little CMS transform only after matching it within
 * bgra_transform::tolerance on a grid of probe colours. apply runs the tables through the AVX2 or
 * baseline kernel, otherwise Little CMS, otherwise leaves the pixels unchanged.
 */
#include "hv/io/bgra_transform.h"

#include "hv/core/simd_availability.h"
#include "hv/io/bgra_transform_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace hv {

namespace {

using matrix3 = double[3][3];

// Where Little CMS would read a profile as curves and a matrix in the given
// direction: RGB, the six matrix/TRC tags, and no table of its own for the
// perceptual intent, which Little CMS would take instead.
bool plain_matrix_shaper(cmsHPROFILE profile, int direction)
{
    // The direction tells cmsIsCLUT whether to look for the profile's input or its output table.
    return cmsGetColorSpace(profile) == cmsSigRgbData && cmsGetPCS(profile) == cmsSigXYZData
        && cmsIsMatrixShaper(profile) && !cmsIsCLUT(profile, INTENT_PERCEPTUAL, cmsUInt32Number(direction));
}

// The colorants as columns: linear light of the channels to the PCS's XYZ.
bool colorant_matrix(cmsHPROFILE profile, matrix3& m)
{
    cmsTagSignature const tags[3] = { cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag };
    for (int c = 0; c < 3; ++c) {
        auto const* xyz = static_cast<cmsCIEXYZ const*>(cmsReadTag(profile, tags[c]));
        if (!xyz)
            return false;
        // Column c is channel c's colorant, so the matrix times linear (r, g, b) gives XYZ.
        m[0][c] = xyz->X;
        m[1][c] = xyz->Y;
        m[2][c] = xyz->Z;
    }
    return true;
}

// The inverse as Little CMS forms it, operation for operation, so that the
// joined matrix rounds to the same fixed-point entries.
bool invert(matrix3 const& a, matrix3& out)
{
    // Cofactors of the first row; det expands along that row. A NaN determinant also fails the
    // test below.
    double const c0 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    double const c1 = -a[1][0] * a[2][2] + a[1][2] * a[2][0];
    double const c2 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    double const det = a[0][0] * c0 + a[0][1] * c1 + a[0][2] * c2;
    if (!(std::abs(det) >= 0.0001))
        return false;
    out[0][0] = c0 / det;
    out[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
    out[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    out[1][0] = c1 / det;
    out[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    out[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
    out[2][0] = c2 / det;
    out[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
    out[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    return true;
}

// floor(v * 16384 + 0.5), Little CMS's conversion to 1.14 fixed point.
int32_t fixed14(double v)
{
    // Example: 0.5 gives 8192, 1.0 gives 16384, and -0.25 gives -4096.
    return int32_t(std::floor(v * 16384.0 + 0.5));
}

cmsToneCurve const* curve(cmsHPROFILE profile, int channel)
{
    cmsTagSignature const tags[3] = { cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag };
    return static_cast<cmsToneCurve const*>(cmsReadTag(profile, tags[channel]));
}

// Little CMS's byte of a value 0..1: first to 16 bits, then to 8.
uint8_t output_byte(float v)
{
    double const w = std::clamp(double(v), 0.0, 1.0) * 65535.0 + 0.5;
    auto const word = uint32_t(w);
    // Multiplying by 65281 and shifting by 24 scales by about 1/257 with rounding. Example: v = 1
    // gives word 65535 and byte 255; the largest sum, 4286578943, still fits in 32 bits.
    return uint8_t((word * 65281u + 8388608u) >> 24);
}

// Null whenever a profile cannot be reproduced by curves and one matrix, or the result would
// overflow or leave the table ranges.
std::unique_ptr<bgra_transform_tables> build_tables(cmsHPROFILE from, cmsHPROFILE to)
{
    if (!plain_matrix_shaper(from, LCMS_USED_AS_INPUT) || !plain_matrix_shaper(to, LCMS_USED_AS_OUTPUT))
        return nullptr;
    matrix3 in{}, out{}, out_inverse{};
    // out_inverse takes XYZ back to the output profile's linear channels; a near-singular output
    // matrix gives up.
    if (!colorant_matrix(from, in) || !colorant_matrix(to, out) || !invert(out, out_inverse))
        return nullptr;
    // The PCS's 1.15 encoding scales the input matrix down and the output
    // one up; kept here so that the product rounds as Little CMS's does.
    double const pcs_scale = 1.0 + 32767.0 / 32768.0;
    for (auto& row : in)
        for (double& v : row)
            v *= 1.0 / pcs_scale;
    for (auto& row : out_inverse)
        for (double& v : row)
            v *= pcs_scale;

    auto t = std::make_unique<bgra_transform_tables>();
    // The joined matrix is out_inverse × in, stored row-major. Identical profiles give about 16384
    // on the diagonal and 0 elsewhere.
    for (int row = 0; row < 3; ++row) {
        // Linear values and entries are in 1.14, so a row sums to at most sum_of_sizes × 2^28; 7 ×
        // 2^28 stays below 2^31, while 8 × 2^28 would not.
        double sum_of_sizes = 0.0;
        for (int col = 0; col < 3; ++col) {
            double const v = out_inverse[row][0] * in[0][col] + out_inverse[row][1] * in[1][col]
                + out_inverse[row][2] * in[2][col];
            t->matrix[row * 3 + col] = fixed14(v);
            sum_of_sizes += std::abs(v);
        }
        // Products of linear light up to 1 summed in 32 bits.
        if (!(sum_of_sizes < 7.0))
            return nullptr;
    }
    for (int c = 0; c < 3; ++c) {
        cmsToneCurve const* decode = curve(from, c);
        cmsToneCurve const* encode = curve(to, c);
        if (!decode || !encode)
            return nullptr;
        for (int v = 0; v < 256; ++v) {
            // Byte v is read as v/255. A curve leaving 0..1 or giving NaN is refused, since
            // to_linear must stay within 1.0.
            float const y = cmsEvalToneCurveFloat(decode, float(v / 255.0));
            if (!(y >= 0.0f && y <= 1.0f))
                return nullptr;
            t->to_linear[c][v] = fixed14(y);
        }
        // Reversed as Little CMS reverses an output profile's curves.
        std::unique_ptr<cmsToneCurve, void (*)(cmsToneCurve*)> inverse(cmsReverseToneCurve(encode),
                                                                       cmsFreeToneCurve);
        if (!inverse)
            return nullptr;
        // Entry k holds the output byte for linear light k/bgra_transform_steps.
        for (int k = 0; k <= bgra_transform_steps; ++k)
            t->from_linear[c][k] = output_byte(cmsEvalToneCurveFloat(inverse.get(), float(k / double(bgra_transform_steps))));
        // The baseline kernel clamps its index to bgra_transform_steps, so it never reads these
        // three entries; they are only given a defined value.
        std::fill(t->from_linear[c] + bgra_transform_steps + 1, t->from_linear[c] + bgra_transform_steps + 4, 0);
    }
    return t;
}

void run_tables(bgra_transform_tables const& t, uint32_t* pixels, std::size_t count)
{
    // Both kernels read the same tables, so the choice affects speed only.
    if (simd_availability::instance().avx2)
        bgra_transform_run_avx2(t, pixels, count);
    else
        bgra_transform_run_baseline(t, pixels, count);
}

// Every level of a 33-point grid per channel and the eight darkest levels,
// where steep curves part the two roundings most: 41^3 colours, opaque.
std::vector<uint32_t> probe_colours()
{
    // i×8 reaches 256 at i = 32 and is clamped to 255, giving 33 grid levels. Levels 1..7 and 254
    // follow: 41 levels, 68921 colours.
    std::vector<int> levels;
    for (int i = 0; i <= 32; ++i)
        levels.push_back(std::min(255, i * 8));
    for (int v = 1; v < 8; ++v)
        levels.push_back(v);
    levels.push_back(254);
    std::vector<uint32_t> colours;
    colours.reserve(levels.size() * levels.size() * levels.size());
    for (int r : levels)
        for (int g : levels)
            for (int b : levels)
                colours.push_back(0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
    return colours;
}

bool within_tolerance(uint32_t a, uint32_t b)
{
    // Compares blue, green and red only; alpha is not compared.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > bgra_transform::tolerance)
            return false;
    return true;
}

bool agrees_with(bgra_transform_tables const& t, cmsHTRANSFORM lcms)
{
    // The same colours go through both paths; a single byte past the tolerance rejects the tables.
    std::vector<uint32_t> const colours = probe_colours();
    std::vector<uint32_t> ours = colours;
    std::vector<uint32_t> theirs = colours;
    run_tables(t, ours.data(), ours.size());
    cmsDoTransform(lcms, theirs.data(), theirs.data(), cmsUInt32Number(theirs.size()));
    for (std::size_t i = 0; i < colours.size(); ++i)
        if (!within_tolerance(ours[i], theirs[i]))
            return false;
    return true;
}

} // namespace

void bgra_transform_run_baseline(bgra_transform_tables const& t, uint32_t* pixels, std::size_t count)
{
    int32_t const* const m = t.matrix;
    // The sum carries 28 fractional bits. Adding 0x2000 and shifting by 14 rounds it to 1.14.
    // Negative and overlarge results clamp to the ends of from_linear.
    auto const step = [](int32_t sum) { return std::clamp((sum + 0x2000) >> 14, 0, bgra_transform_steps); };
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t const p = pixels[i];
        int32_t const r = t.to_linear[0][(p >> 16) & 0xFF];
        int32_t const g = t.to_linear[1][(p >> 8) & 0xFF];
        int32_t const b = t.to_linear[2][p & 0xFF];
        uint32_t const out_r = t.from_linear[0][step(m[0] * r + m[1] * g + m[2] * b)];
        uint32_t const out_g = t.from_linear[1][step(m[3] * r + m[4] * g + m[5] * b)];
        uint32_t const out_b = t.from_linear[2][step(m[6] * r + m[7] * g + m[8] * b)];
        // Alpha is carried over from the source pixel unchanged.
        pixels[i] = (p & 0xFF000000u) | out_r << 16 | out_g << 8 | out_b;
    }
}

bgra_transform::bgra_transform() = default;

// A null profile or a failed Little CMS transform leaves both members empty, so apply does
// nothing. The intent matches the one plain_matrix_shaper checks.
bgra_transform::bgra_transform(cmsHPROFILE from, cmsHPROFILE to)
{
    if (!from || !to)
        return;
    lcms_ = cmsCreateTransform(from, TYPE_BGRA_8, to, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    if (!lcms_)
        return;
    std::unique_ptr<bgra_transform_tables> tables = build_tables(from, to);
    // Rejected tables are dropped and Little CMS stays the path for every apply.
    if (tables && agrees_with(*tables, lcms_)) {
        tables_ = std::move(tables);
        cmsDeleteTransform(lcms_);
        lcms_ = nullptr;
    }
}

bgra_transform::~bgra_transform()
{
    if (lcms_)
        cmsDeleteTransform(lcms_);
}

bgra_transform::bgra_transform(bgra_transform&& other) noexcept
    : tables_(std::move(other.tables_))
    , lcms_(std::exchange(other.lcms_, nullptr))
{
}

// Our own Little CMS transform is deleted before the other's is taken; assigning tables_ frees any
// tables this object held.
bgra_transform& bgra_transform::operator=(bgra_transform&& other) noexcept
{
    if (this != &other) {
        if (lcms_)
            cmsDeleteTransform(lcms_);
        lcms_ = std::exchange(other.lcms_, nullptr);
        tables_ = std::move(other.tables_);
    }
    return *this;
}

// Tables take precedence; at most one of the two members is set after construction.
void bgra_transform::apply(uint32_t* pixels, std::size_t count) const
{
    if (tables_)
        run_tables(*tables_, pixels, count);
    else if (lcms_)
        cmsDoTransform(lcms_, pixels, pixels, cmsUInt32Number(count));
}

} // namespace hv
