#pragma once
// The table kernels of hv::lut_grading, one per instruction set, on raw
// pointers so that the AVX2 file instantiates no templates.
#include <cstddef>
#include <cstdint>

namespace hv {

// The LUT interpolated along red for each of the 256 red levels, entry
// (level * plane + node offset), each entry's four components (blue, green,
// red, alpha) as floats: an interpolation widens its lower operand (exactly)
// and multiplies its upper one in single precision.
struct lut_grading_tables {
    float const* red_stage; // 4 floats per entry
    uint32_t const* offset_g;       // per 8-bit level: cell * edge
    uint32_t const* offset_b;       // per 8-bit level: cell
    float const* fraction;          // per 8-bit level
    double const* rest;             // per 8-bit level: 1 - fraction
    uint32_t plane;                 // entries per red level: edge * edge
    uint32_t row;                   // edge
    uint32_t kept;                  // bits each pixel keeps: its alpha, or none
};

// One red level of the table: count floats of the lower and upper red planes
// interpolated with fraction f (rest = 1 - f).
void lut_grading_red_level_baseline(float const* lower, float const* upper, std::size_t count, float f, double rest,
                                    float* out);
void lut_grading_red_level_avx2(float const* lower, float const* upper, std::size_t count, float f, double rest,
                                float* out);

void lut_grade_run_baseline(lut_grading_tables const& t, uint32_t* pixels, std::size_t count);
void lut_grade_run_avx2(lut_grading_tables const& t, uint32_t* pixels, std::size_t count);
// The same interpolations in single precision, within one code value, from
// one row into another (which may be the same).
void lut_grade_run_single_avx2(lut_grading_tables const& t, uint32_t const* from, uint32_t* to, std::size_t count);

} // namespace hv
