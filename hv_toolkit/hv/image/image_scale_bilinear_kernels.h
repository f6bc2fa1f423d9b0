#pragma once
// The interpolation kernels of bilinear scaling, one per instruction set, on
// raw pointers so that the AVX2 file instantiates no templates. Each step
// truncates: (a·(256 - w) + b·w) >> 8 per channel.
#include <cstdint>

namespace hv {

// Two rows of bytes mixed with the weight of the second; returns how many
// leading bytes it wrote (the caller writes the rest).
int bilinear_mix_rows_avx2(unsigned char const* a, unsigned char const* b, int weight, int bytes, unsigned char* out);

// Destination pixels 0..count-1 of one row: pixel first[x] of the mixed row
// and the pixel after it mixed with pair_weights[x] = (256 - w) | w << 16.
// first never decreases along the row. Behind its last pixel the mixed row
// carries a copy of it and room for 8 more pixels, which the kernels may
// read. Both return how many leading pixels they wrote.
int bilinear_mix_columns_4_avx2(
    unsigned char const* mixed, int32_t const* first, int32_t const* pair_weights, int count, unsigned char* out);
int bilinear_mix_columns_1_avx2(
    unsigned char const* mixed, int32_t const* first, int32_t const* pair_weights, int count, unsigned char* out);

} // namespace hv
