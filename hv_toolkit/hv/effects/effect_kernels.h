#pragma once
// Raw-pointer kernels of the effects' 256-bit forms, defined in the *_avx2.cpp
// files and entered only when the processor and the system allow AVX2. The
// baseline files hold the drivers that choose between them and the 128-bit
// and scalar lanes.
#include <cstddef>
#include <cstdint>

namespace hv::effects {

// Box blur along the rows of 8 consecutive rows together, one rounding lane
// per row; w pixels of one byte each.
void blur_rows8_bpp1_avx2(unsigned char const* src, std::ptrdiff_t src_stride, unsigned char* dst,
    std::ptrdiff_t dst_stride, int w, int r, float k);

// Box blur down h rows of a slice of bytes (a multiple of 32 wide), rounding
// lanes; the window sums of its bytes are kept in sums, one per byte.
void blur_columns_avx2(unsigned char const* src, std::ptrdiff_t src_stride, unsigned char* dst,
    std::ptrdiff_t dst_stride, int h, int r, float k, int bytes, int32_t* sums);

// Soft alpha shrink along the rows of 8 consecutive rows together (strides
// in pixels), rounding lanes.
void alpha_rows8_avx2(uint32_t const* src, std::ptrdiff_t src_stride, uint32_t* dst, std::ptrdiff_t dst_stride, int w,
    int r, int half, float scale);

// Soft alpha shrink down h rows of a strip of pixels (a multiple of 8),
// rounding lanes.
void alpha_columns_avx2(uint32_t const* src, std::ptrdiff_t src_stride, uint32_t* dst, std::ptrdiff_t dst_stride, int h,
    int r, int half, float scale, int pixels);

// The artificial shadow's middle runs over blocks of 32 bytes; the first
// pointer of each is 32-byte aligned, the others need not be. They store
// around the cache and fence their stores before returning.
void shadow_strength_avx2(unsigned char* shadow, std::size_t blocks, float strength);
void shadow_combine_avx2(unsigned char* shadow, unsigned char const* mask, std::size_t blocks);
// 8 pixels per block.
void shadow_apply_avx2(uint32_t* pixels, unsigned char const* shadow, std::size_t blocks);

} // namespace hv::effects
