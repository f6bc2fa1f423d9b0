#pragma once
// The row kernels of image rotation, one per instruction set, on raw pointers
// so that the AVX2 file instantiates no shared templates. The per-pixel
// helpers are static and use compiler builtins rather than inline library
// functions: each file that includes them gets its own copy, compiled for its
// own instruction set, and the linker can never hand the baseline an AVX2 one.
#include <cstddef>
#include <cstdint>
#include <smmintrin.h>

namespace hv {

// One rotation: the source rows (pitch bytes apart), the destination rows,
// the sine and cosine of the turn and the centre both images turn about.
struct rotation_frame {
    unsigned char const* src;
    std::ptrdiff_t src_pitch;
    int width;
    int height;
    unsigned char* dst;
    std::ptrdiff_t dst_pitch;
    float sin;
    float cos;
    float cx;
    float cy;
    bool bilinear;
};

// Rows y1..y2 of the destination, every column, for 1- and 4-byte pixels.
void rotate_rows_1_baseline(rotation_frame const& f, int y1, int y2);
void rotate_rows_4_baseline(rotation_frame const& f, int y1, int y2);
void rotate_rows_1_avx2(rotation_frame const& f, int y1, int y2);
void rotate_rows_4_avx2(rotation_frame const& f, int y1, int y2);
// 3-byte pixels have no vector sampling; one kernel serves both workers.
void rotate_rows_3(rotation_frame const& f, int y1, int y2);

namespace rotation {

// Every operation below is a single IEEE operation in single precision,
// exactly as the vector lanes compute it, so the single pixels at the end of
// a row agree bit for bit with the groups.

// The source position of destination column x in a row whose dy·cos and
// dy·sin are given.
static inline void source_position(rotation_frame const& f, int x, float dy_cos, float dy_sin, float& sx, float& sy)
{
    float const dx = static_cast<float>(x) - f.cx;
    float const dx_cos = dx * f.cos;
    float const dx_sin = dx * f.sin;
    sx = f.cx + (dx_cos + dy_sin);
    sy = f.cy + (dy_cos - dx_sin);
}

// max then min as MAXPS/MINPS do them: a NaN position lands on 0.
static inline float clamp_index(float v, float last)
{
    v = v > 0.0f ? v : 0.0f;
    return v < last ? v : last;
}

// Nearest with halves to the even neighbour (the default rounding mode).
static inline int nearest_index(float v, float last)
{
    return static_cast<int>(clamp_index(__builtin_nearbyintf(v), last));
}

struct bilinear_cell {
    int x0, x1, y0, y1;
    float fx, fy;
};

static inline bilinear_cell cell_at(rotation_frame const& f, float sx, float sy)
{
    float const lx = __builtin_floorf(sx);
    float const ly = __builtin_floorf(sy);
    float const last_x = static_cast<float>(f.width - 1);
    float const last_y = static_cast<float>(f.height - 1);
    return {static_cast<int>(clamp_index(lx, last_x)), static_cast<int>(clamp_index(lx + 1.0f, last_x)),
            static_cast<int>(clamp_index(ly, last_y)), static_cast<int>(clamp_index(ly + 1.0f, last_y)), sx - lx,
            sy - ly};
}

// (1 - fx)·((1 - fy)·P00 + fy·P01) + fx·((1 - fy)·P10 + fy·P11), one
// rounding per operation.
static inline __m128 blend_4(__m128 p00, __m128 p10, __m128 p01, __m128 p11, float fx, float fy)
{
    __m128 const vfx = _mm_set1_ps(fx);
    __m128 const vfy = _mm_set1_ps(fy);
    __m128 const one = _mm_set1_ps(1.0f);
    __m128 const rx = _mm_sub_ps(one, vfx);
    __m128 const ry = _mm_sub_ps(one, vfy);
    __m128 const left = _mm_add_ps(_mm_mul_ps(ry, p00), _mm_mul_ps(vfy, p01));
    __m128 const right = _mm_add_ps(_mm_mul_ps(ry, p10), _mm_mul_ps(vfy, p11));
    return _mm_add_ps(_mm_mul_ps(rx, left), _mm_mul_ps(vfx, right));
}

static inline __m128 channels_of(uint32_t pixel)
{
    return _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(pixel))));
}

static inline uint32_t read_4(rotation_frame const& f, int x, int y)
{
    uint32_t v;
    __builtin_memcpy(&v, f.src + y * f.src_pitch + std::ptrdiff_t(x) * 4, 4);
    return v;
}

// Halves to even, saturated to 0..255; NaN becomes 0.
static inline uint32_t pack_4(__m128 v)
{
    __m128i const words = _mm_cvtps_epi32(v);
    __m128i const bytes = _mm_packus_epi16(_mm_packus_epi32(words, words), words);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
}

static inline unsigned char pack_1(float v)
{
    __m128i const word = _mm_cvtps_epi32(_mm_set_ss(v));
    __m128i const bytes = _mm_packus_epi16(_mm_packus_epi32(word, word), word);
    return static_cast<unsigned char>(_mm_cvtsi128_si32(bytes));
}

static inline uint32_t pixel_4(rotation_frame const& f, float sx, float sy)
{
    if (!f.bilinear)
        return read_4(f, nearest_index(sx, static_cast<float>(f.width - 1)),
                      nearest_index(sy, static_cast<float>(f.height - 1)));
    bilinear_cell const c = cell_at(f, sx, sy);
    return pack_4(blend_4(channels_of(read_4(f, c.x0, c.y0)), channels_of(read_4(f, c.x1, c.y0)),
                          channels_of(read_4(f, c.x0, c.y1)), channels_of(read_4(f, c.x1, c.y1)), c.fx, c.fy));
}

static inline unsigned char pixel_1(rotation_frame const& f, float sx, float sy)
{
    auto const at = [&f](int x, int y) { return static_cast<float>(f.src[y * f.src_pitch + x]); };
    if (!f.bilinear)
        return f.src[nearest_index(sy, static_cast<float>(f.height - 1)) * f.src_pitch +
                     nearest_index(sx, static_cast<float>(f.width - 1))];
    bilinear_cell const c = cell_at(f, sx, sy);
    float const rx = 1.0f - c.fx;
    float const ry = 1.0f - c.fy;
    float const left = ry * at(c.x0, c.y0) + c.fy * at(c.x0, c.y1);
    float const right = ry * at(c.x1, c.y0) + c.fy * at(c.x1, c.y1);
    return pack_1(rx * left + c.fx * right);
}

// Columns first..last of destination row y, one pixel at a time.
static inline void single_pixels(rotation_frame const& f, int pixel_size, int y, int first, int last, float dy_cos,
                                 float dy_sin)
{
    unsigned char* const out = f.dst + y * f.dst_pitch;
    for (int x = first; x <= last; ++x) {
        float sx, sy;
        source_position(f, x, dy_cos, dy_sin, sx, sy);
        if (pixel_size == 4) {
            uint32_t const v = pixel_4(f, sx, sy);
            __builtin_memcpy(out + std::ptrdiff_t(x) * 4, &v, 4);
        } else {
            out[x] = pixel_1(f, sx, sy);
        }
    }
}

// The columns handled in groups of k: those below ⌊last / k⌋·k.
static inline int grouped_end(int last, int k)
{
    return last / k * k;
}

} // namespace rotation

} // namespace hv
