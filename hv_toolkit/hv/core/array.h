#pragma once
// Small views over contiguous characters: `view` for reading text in place,
// `array` for the pieces that hv::split_each hands out, which a receiver may
// replace by a block of its own.
#include <cstddef>
#include <cstdint>

namespace hv {

// Non-owning (pointer, length) view.
template <typename T> struct view {
    T const* data = nullptr;
    size_t size = 0;

    constexpr view() = default;
    constexpr view(T const* d, size_t n)
        : data(d)
        , size(n)
    {
    }

    // The element at i, or T() past the end: readers of untrusted text test
    // characters with this instead of indexing.
    constexpr T at_or_zero(size_t i) const { return i < size ? data[i] : T(); }
};

// A piece handed to a callback. `owned` false: the pointer points into the
// caller's text. A callback that replaces `data` by a block from malloc sets
// `owned`, and the block is freed with std::free after the callback returns.
template <typename T> struct array {
    T* data = nullptr;
    int32_t size = 0;
    bool owned = false;
};

} // namespace hv
