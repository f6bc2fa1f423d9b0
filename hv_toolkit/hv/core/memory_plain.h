#pragma once
// A block of bytes handed from one owner to the next: a malloc'ed pointer and
// its size. The record does not free its block; whoever receives one does,
// with free().
#include <cstddef>

namespace hv {

template <typename T> struct memory_plain {
    T* data = nullptr;
    std::size_t size = 0; // in bytes

    bool empty() const { return size == 0; }
};

} // namespace hv
