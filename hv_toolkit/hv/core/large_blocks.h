#pragma once
// Memory for large pixel buffers, kept for reuse. The C library hands blocks
// of this size back to the system at every free, and the first touch of fresh
// pages can cost more than the pixel work done on them (up to a second for
// 96 MB on some machines). A block handed back here is held, within a bound,
// and handed out again for a later request of about its size, with its pages
// already in place.
#include <cstddef>

namespace hv::large_blocks {

// Requests below this size are plain malloc and free.
constexpr std::size_t smallest = std::size_t(2) << 20;
// What is held for reuse at most; a block handed back beyond it goes to the
// system, the longest-held first.
constexpr std::size_t held_bytes_limit = std::size_t(1) << 30;
constexpr std::size_t held_blocks_limit = 8;

// At least bytes of memory (bytes > 0), aligned as malloc aligns, its
// contents unspecified; null when there is none to be had.
void* acquire(std::size_t bytes);
// Hands back a block from acquire, with the byte count it was acquired with.
void release(void* block, std::size_t bytes) noexcept;

struct holding {
    std::size_t blocks = 0;
    std::size_t bytes = 0;
};
// What is held for reuse at this moment.
holding held();
// Hands every held block back to the system.
void trim();

} // namespace hv::large_blocks
