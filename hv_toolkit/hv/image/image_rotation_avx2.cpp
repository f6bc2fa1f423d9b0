/*
 * AVX2 row kernels for 1- and 4-byte pixels, processing eight destination columns of a row at a
 * time. Positions, clamping, rounding and blending are done in 256-bit lanes with the same
 * single-precision steps as the rotation:: helpers, and rotation::single_pixels finishes each
 * row's remaining columns. rotate_rows computes the row terms once per row, positions gives each
 * group's source coordinates, and group_4 or group_1 samples and stores the group. Bilinear 4-byte
 * groups on images at least two pixels wide read neighbouring pairs with 8-byte loads instead of
 * gathers.
 */
#include "hv/image/image_rotation_kernels.h"

#include <immintrin.h>

namespace hv {

namespace {

// Source positions of the 8 destination columns x..x+7 of one row.
struct lanes {
    __m256 sx;
    __m256 sy;
};

inline lanes positions(rotation_frame const& f, int x, __m256 dy_cos, __m256 dy_sin)
{
    // Lane i holds column x+i as a float.
    __m256 const columns = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    __m256 const dx = _mm256_sub_ps(columns, _mm256_set1_ps(f.cx));
    __m256 const dx_cos = _mm256_mul_ps(dx, _mm256_set1_ps(f.cos));
    __m256 const dx_sin = _mm256_mul_ps(dx, _mm256_set1_ps(f.sin));
    // This is the same association as rotation::source_position, so lane results match the scalar
    // tail.
    return {_mm256_add_ps(_mm256_set1_ps(f.cx), _mm256_add_ps(dx_cos, dy_sin)),
            _mm256_add_ps(_mm256_set1_ps(f.cy), _mm256_sub_ps(dy_cos, dx_sin))};
}

// MAXPS then MINPS, as rotation::clamp_index; converted exactly (the value
// is already whole).
inline __m256i clamp_index(__m256 v, __m256 last)
{
    // Taking the max against zero first turns a NaN lane into 0, since MAXPS returns its second
    // operand when either operand is NaN.
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), last));
}

inline __m256i nearest_index(__m256 v, __m256 last)
{
    // Rounding happens before the clamp, halves to even as in the scalar nearest_index, so 2.5
    // gives 2 and 3.5 gives 4.
    return clamp_index(_mm256_round_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC), last);
}

// Per-lane corner indices and fractions of a bilinear cell, as in rotation::bilinear_cell.
struct cells {
    __m256i x0, x1, y0, y1;
    __m256 fx, fy;
};

inline cells cells_at(lanes const& p, __m256 last_x, __m256 last_y)
{
    // The fractions come from the unclamped floor. A position at -0.5 gives x0 = x1 = 0 with fx =
    // 0.5, which blends a pixel with itself.
    __m256 const lx = _mm256_floor_ps(p.sx);
    __m256 const ly = _mm256_floor_ps(p.sy);
    __m256 const one = _mm256_set1_ps(1.0f);
    return {clamp_index(lx, last_x),
            clamp_index(_mm256_add_ps(lx, one), last_x),
            clamp_index(ly, last_y),
            clamp_index(_mm256_add_ps(ly, one), last_y),
            _mm256_sub_ps(p.sx, lx),
            _mm256_sub_ps(p.sy, ly)};
}

// The products and sums are in the same order as rotation::blend_4, so grouped and tail pixels
// agree.
inline __m256 blend(__m256 p00, __m256 p10, __m256 p01, __m256 p11, __m256 fx, __m256 fy)
{
    __m256 const one = _mm256_set1_ps(1.0f);
    __m256 const rx = _mm256_sub_ps(one, fx);
    __m256 const ry = _mm256_sub_ps(one, fy);
    __m256 const left = _mm256_add_ps(_mm256_mul_ps(ry, p00), _mm256_mul_ps(fy, p01));
    __m256 const right = _mm256_add_ps(_mm256_mul_ps(ry, p10), _mm256_mul_ps(fy, p11));
    return _mm256_add_ps(_mm256_mul_ps(rx, left), _mm256_mul_ps(fx, right));
}

// Halves to even, saturated to 0..255 as PACKUS does; NaN becomes 0.
inline __m256i to_byte(__m256 v)
{
    // The conversion uses the current rounding mode. Out-of-range values and NaN give the lowest
    // integer, which the max sends to 0.
    __m256i const words = _mm256_cvtps_epi32(v);
    return _mm256_min_epi32(_mm256_max_epi32(words, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

inline __m256 channel(__m256i pixels, int shift)
{
    // Takes the byte at bit offset shift of each lane as a float.
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, shift), _mm256_set1_epi32(0xFF)));
}

template <int Scale> inline __m256i gather(rotation_frame const& f, __m256i x, __m256i y)
{
    // The offset is y·pitch + x·Scale in 32 bits with a gather scale of 1, so each lane reads the
    // 4 bytes starting at its pixel.
    __m256i const offset =
        _mm256_add_epi32(_mm256_mullo_epi32(y, _mm256_set1_epi32(int(f.src_pitch))), _mm256_mullo_epi32(x, _mm256_set1_epi32(Scale)));
    return _mm256_i32gather_epi32(reinterpret_cast<int const*>(f.src), offset, 1);
}

// The low byte of each lane, in lane order, as 8 bytes.
inline uint64_t low_bytes(__m256i v)
{
    __m256i const mask = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12, -1,
                                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    __m256i const packed = _mm256_shuffle_epi8(v, mask);
    // The byte shuffle works within each 128-bit half, so the first four pixels land in element 0
    // and the last four in element 4.
    uint32_t const lo = static_cast<uint32_t>(_mm256_extract_epi32(packed, 0));
    uint32_t const hi = static_cast<uint32_t>(_mm256_extract_epi32(packed, 4));
    return uint64_t(lo) | uint64_t(hi) << 32;
}

// Byte k of each 32-bit lane as a float.
inline __m256 channel_of(__m256i pixels, int k)
{
    __m256i const pick = _mm256_setr_epi8(0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1, 0, -1, -1, -1, 4,
                                          -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1);
    // set1_epi32(k) adds k only to the first byte of each 32-bit element, the index entry, so the
    // zeroing entries stay negative.
    return _mm256_cvtepi32_ps(_mm256_shuffle_epi8(pixels, _mm256_add_epi8(pick, _mm256_set1_epi32(k))));
}

// The pixels at (x0, y) and (x1, y) of 8 lanes, read as pairs of neighbours
// (x, x + 1) from column x = min(x0, width - 2). Needs a width of 2 or more.
struct row_pair {
    __m256i at_x0;
    __m256i at_x1;
};

// Unaligned 8-byte read of the pixel at offset and its right neighbour.
inline long long pair_at(unsigned char const* src, int offset)
{
    long long v;
    __builtin_memcpy(&v, src + offset, 8);
    return v;
}

// Eight loads of 8 bytes each, which this processor family does faster than
// a gather of them.
inline row_pair read_pairs(rotation_frame const& f, __m256i pair_x, __m256i x0_is_first, __m256i x1_is_first,
                           __m256i y)
{
    alignas(32) int offset[8];
    // Each lane's byte offset is y·pitch + pair_x·4.
    _mm256_store_si256(reinterpret_cast<__m256i*>(offset),
                       _mm256_add_epi32(_mm256_mullo_epi32(y, _mm256_set1_epi32(int(f.src_pitch))),
                                        _mm256_slli_epi32(pair_x, 2)));
    // Pairs 0 1 | 4 5 and 2 3 | 6 7: taken apart by halves, they give the
    // lanes in order.
    __m256 const a = _mm256_castsi256_ps(_mm256_set_epi64x(pair_at(f.src, offset[5]), pair_at(f.src, offset[4]),
                                                           pair_at(f.src, offset[1]), pair_at(f.src, offset[0])));
    __m256 const b = _mm256_castsi256_ps(_mm256_set_epi64x(pair_at(f.src, offset[7]), pair_at(f.src, offset[6]),
                                                           pair_at(f.src, offset[3]), pair_at(f.src, offset[2])));
    // Selector 2,0,2,0 keeps the low 32 bits of each 8-byte pair, the pixel at pair_x; 3,1,3,1
    // keeps the high half, its neighbour.
    __m256 const first = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    __m256 const second = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    // A mask lane of all ones picks the first pixel. With width 10, x0 = 9 gives pair_x = 8, so x0
    // and x1 (also 9) both take the second pixel. A position left of the image gives x0 = x1 = 0,
    // and both take the first.
    return {_mm256_castps_si256(_mm256_blendv_ps(second, first, _mm256_castsi256_ps(x0_is_first))),
            _mm256_castps_si256(_mm256_blendv_ps(second, first, _mm256_castsi256_ps(x1_is_first)))};
}

void group_4(rotation_frame const& f, lanes const& p, unsigned char* out)
{
    __m256 const last_x = _mm256_set1_ps(float(f.width - 1));
    __m256 const last_y = _mm256_set1_ps(float(f.height - 1));
    __m256i result;
    if (!f.bilinear) {
        result = gather<4>(f, nearest_index(p.sx, last_x), nearest_index(p.sy, last_y));
    } else if (f.width < 2) {
        cells const c = cells_at(p, last_x, last_y);
        __m256i const p00 = gather<4>(f, c.x0, c.y0);
        __m256i const p10 = gather<4>(f, c.x1, c.y0);
        __m256i const p01 = gather<4>(f, c.x0, c.y1);
        __m256i const p11 = gather<4>(f, c.x1, c.y1);
        result = _mm256_setzero_si256();
        for (int shift = 0; shift < 32; shift += 8) {
            __m256i const v = to_byte(blend(channel(p00, shift), channel(p10, shift), channel(p01, shift),
                                            channel(p11, shift), c.fx, c.fy));
            // Each blended channel is shifted back to its byte position and merged.
            result = _mm256_or_si256(result, _mm256_sllv_epi32(v, _mm256_set1_epi32(shift)));
        }
    } else {
        cells const c = cells_at(p, last_x, last_y);
        // Lowering the pair start to width-2 keeps the 8-byte read inside the row.
        __m256i const pair_x = _mm256_min_epi32(c.x0, _mm256_set1_epi32(f.width - 2));
        __m256i const x0_is_first = _mm256_cmpeq_epi32(c.x0, pair_x);
        __m256i const x1_is_first = _mm256_cmpeq_epi32(c.x1, pair_x);
        row_pair const top = read_pairs(f, pair_x, x0_is_first, x1_is_first, c.y0);
        row_pair const bottom = read_pairs(f, pair_x, x0_is_first, x1_is_first, c.y1);
        __m256i v[4];
        // The conversion rounds halves to even, and the packs below saturate the results.
        for (int k = 0; k < 4; ++k)
            v[k] = _mm256_cvtps_epi32(blend(channel_of(top.at_x0, k), channel_of(top.at_x1, k),
                                            channel_of(bottom.at_x0, k), channel_of(bottom.at_x1, k), c.fx, c.fy));
        // Saturated to 0..255 (NaN, which converts to the lowest integer,
        // to 0) by the two packs; bytes b0..3 g0..3 r0..3 a0..3 | b4.. of
        // each half, then regrouped by pixel.
        __m256i const planar = _mm256_packus_epi16(_mm256_packus_epi32(v[0], v[1]), _mm256_packus_epi32(v[2], v[3]));
        result = _mm256_shuffle_epi8(planar, _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0,
                                                              4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    }
    // Eight 4-byte pixels, 32 bytes, stored unaligned.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), result);
}

// Gathers of 1-byte pixels read 4 bytes and keep the low one; the stores
// keep spare bytes behind their last pixel for this.
void group_1(rotation_frame const& f, lanes const& p, unsigned char* out)
{
    __m256 const last_x = _mm256_set1_ps(float(f.width - 1));
    __m256 const last_y = _mm256_set1_ps(float(f.height - 1));
    __m256i result;
    if (!f.bilinear) {
        result = gather<1>(f, nearest_index(p.sx, last_x), nearest_index(p.sy, last_y));
    } else {
        cells const c = cells_at(p, last_x, last_y);
        // Four gathers read the cell corners; byte 0 of each lane is blended.
        result = to_byte(blend(channel(gather<1>(f, c.x0, c.y0), 0), channel(gather<1>(f, c.x1, c.y0), 0),
                               channel(gather<1>(f, c.x0, c.y1), 0), channel(gather<1>(f, c.x1, c.y1), 0), c.fx, c.fy));
    }
    uint64_t const bytes = low_bytes(result);
    // Exactly the eight bytes of pixels x..x+7 are written.
    __builtin_memcpy(out, &bytes, 8);
}

template <int Size> void rotate_rows(rotation_frame const& f, int y1, int y2)
{
    int const last = f.width - 1;
    // The last column is kept out of the groups. Width 17 gives last 16, so there are groups at 0
    // and 8 and column 16 alone; width 8 gives no groups at all.
    int const grouped = rotation::grouped_end(last, 8);
    for (int y = y1; y <= y2; ++y) {
        float const dy = static_cast<float>(y) - f.cy;
        float const dy_cos = dy * f.cos;
        float const dy_sin = dy * f.sin;
        __m256 const v_dy_cos = _mm256_set1_ps(dy_cos);
        __m256 const v_dy_sin = _mm256_set1_ps(dy_sin);
        unsigned char* const out = f.dst + y * f.dst_pitch;
        int x = 0;
        for (; x < grouped; x += 8) {
            lanes const p = positions(f, x, v_dy_cos, v_dy_sin);
            if (Size == 4)
                group_4(f, p, out + std::ptrdiff_t(x) * 4);
            else
                group_1(f, p, out + x);
        }
        // Columns x..last go one at a time through the shared scalar helpers.
        rotation::single_pixels(f, Size, y, x, last, dy_cos, dy_sin);
    }
}

} // namespace

// Plain functions declared in the kernels header, so callers see no AVX2 template.
void rotate_rows_4_avx2(rotation_frame const& f, int y1, int y2)
{
    rotate_rows<4>(f, y1, y2);
}

void rotate_rows_1_avx2(rotation_frame const& f, int y1, int y2)
{
    rotate_rows<1>(f, y1, y2);
}

} // namespace hv
