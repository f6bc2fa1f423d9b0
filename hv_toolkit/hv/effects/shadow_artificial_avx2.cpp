// 256-bit middle runs of the artificial shadow; raw pointers only.
#include "hv/effects/avx2_lanes.h"
#include "hv/effects/effect_kernels.h"

namespace hv::effects {

// Per 32-byte block, the bytes are widened to four vectors of 32-bit lanes, scaled by strength in
// single precision, capped at 255, converted to integers (rounding to nearest under the default
// mode) and packed back to bytes. shadow must be 32-byte aligned for the streaming store.
void shadow_strength_avx2(unsigned char* shadow, std::size_t blocks, float strength)
{
    __m256 const factor = _mm256_set1_ps(strength);
    // Limited before the conversion: a product beyond the int range would
    // turn into the "integer indefinite" value and saturate to 0.
    __m256 const top = _mm256_set1_ps(255.0f);
    for (std::size_t b = 0; b < blocks; ++b) {
        auto* const p = reinterpret_cast<__m256i*>(shadow + 32 * b);
        __m256i q[4];
        widen_bytes(shadow + 32 * b, q);
        for (int i = 0; i < 4; ++i)
            q[i] = _mm256_cvtps_epi32(_mm256_min_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(q[i]), factor), top));
        _mm256_stream_si256(p, pack_bytes(q));
    }
    // Orders these non-temporal stores before any later store, so whoever reads the plane next
    // sees them.
    _mm_sfence();
}

// Saturating byte difference, so 100 - 200 gives 0; shadow must be 32-byte aligned, while the mask
// is read unaligned.
void shadow_combine_avx2(unsigned char* shadow, unsigned char const* mask, std::size_t blocks)
{
    for (std::size_t b = 0; b < blocks; ++b) {
        auto* const p = reinterpret_cast<__m256i*>(shadow + 32 * b);
        __m256i const k = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(mask + 32 * b));
        _mm256_stream_si256(p, _mm256_subs_epu8(_mm256_load_si256(p), k));
    }
    _mm_sfence();
}

// Per block of 8 pixels, each colour byte is multiplied by alpha / 255, rounded and capped at 255,
// and alpha becomes min(alpha + shadow, 255). Blue 200 at alpha 128 gives 100; alpha 200 with
// shadow 100 gives 255. pixels must be 32-byte aligned.
void shadow_apply_avx2(uint32_t* pixels, unsigned char const* shadow, std::size_t blocks)
{
    __m256i const low = _mm256_set1_epi32(0xFF);
    __m256 const unit = _mm256_set1_ps(1.0f / 255.0f);
    for (std::size_t b = 0; b < blocks; ++b) {
        auto* const p = reinterpret_cast<__m256i*>(pixels + 8 * b);
        __m256i const px = _mm256_load_si256(p);
        __m256i const s = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(shadow + 8 * b)));
        __m256i const a = _mm256_srli_epi32(px, 24);
        __m256 const af = _mm256_mul_ps(_mm256_cvtepi32_ps(a), unit);
        auto const scaled = [&](int shift) {
            __m256i const c = _mm256_and_si256(_mm256_srli_epi32(px, shift), low);
            __m256i const q = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(c), af));
            return _mm256_slli_epi32(_mm256_min_epi32(q, low), shift);
        };
        __m256i const alpha = _mm256_min_epi32(_mm256_add_epi32(a, s), low);
        __m256i const out = _mm256_or_si256(
            _mm256_or_si256(scaled(0), scaled(8)), _mm256_or_si256(scaled(16), _mm256_slli_epi32(alpha, 24)));
        _mm256_stream_si256(p, out);
    }
    _mm_sfence();
}

} // namespace hv::effects
