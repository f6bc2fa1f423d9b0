#pragma once
// The bytes of a file that a list of regions covers, each counted once where
// regions overlap: how much of a file its own tables give to its pixels.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace hv {

// `region(i)` gives the i-th of `regions` as a pair [from, to) of offsets,
// empty when they are equal. Writers lay their data out in order, which is
// merged as it comes; other orders are sorted first.
template <typename Region> uint64_t covered_bytes(uint64_t regions, Region const& region)
{
    bool ordered = true;
    uint64_t last = 0;
    for (uint64_t i = 0; i < regions && ordered; ++i) {
        auto const [from, to] = region(i);
        ordered = from == to || from >= last;
        last = from == to ? last : from;
    }
    std::vector<std::pair<uint64_t, uint64_t>> sorted;
    if (!ordered) {
        sorted.reserve(regions);
        for (uint64_t i = 0; i < regions; ++i)
            sorted.push_back(region(i));
        std::sort(sorted.begin(), sorted.end());
    }
    uint64_t sum = 0, start = 0, end = 0;
    for (uint64_t i = 0; i < regions; ++i) {
        auto const [from, to] = ordered ? region(i) : sorted[i];
        if (from == to)
            continue;
        if (from > end) {
            sum += end - start;
            start = from;
        }
        end = std::max(end, to);
    }
    return sum + (end - start);
}

} // namespace hv
