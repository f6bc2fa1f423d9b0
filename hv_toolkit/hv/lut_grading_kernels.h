#pragma once
// The table kernels of hv::lut_grading, one per instruction set, on raw
// pointers so that the AVX2 file instantiates no templates.
#include <cstddef>
#include <cstdint>

namespace hv {

struct lut_grading_tables {
    float const* red_stage; // (red level * plane + node offset) * 4 floats
    uint32_t const* offset_g;
    uint32_t const* offset_b;
    float const* fraction;
    double const* rest;
    uint32_t plane; // nodes per red level: edge * edge
    uint32_t row;   // edge
};

void lut_grade_run_baseline(lut_grading_tables const& t, uint32_t* pixels, std::size_t count);
void lut_grade_run_avx2(lut_grading_tables const& t, uint32_t* pixels, std::size_t count);

} // namespace hv
