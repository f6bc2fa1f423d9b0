#pragma once
// The bytes of a file that a list of regions covers, each counted once where
// regions overlap: how much of a file its own tables give to its pixels.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace hv {

namespace covered {

// The regions sorted at once: 2 M of them hold 32 MB. A table of more, out of
// order, is sorted a stretch of the file at a time, so that checking a file
// never holds more than a bounded amount beside it.
constexpr uint64_t most_sorted = uint64_t(1) << 21;
// The stretches a table of more regions is counted in first: 8 MB.
constexpr uint64_t stretches = uint64_t(1) << 20;

// Regions taken in the order of their starts, merged as they come.
struct sweep {
    uint64_t sum = 0, start = 0, end = 0;

    void add(uint64_t from, uint64_t to)
    {
        if (from == to)
            return;
        if (from > end) {
            sum += end - start;
            start = from;
        }
        end = std::max(end, to);
    }
    uint64_t total() const { return sum + (end - start); }
};

} // namespace covered

// `region(i)` gives the i-th of `regions` as a pair [from, to) of offsets,
// empty when they are equal. Writers lay their data out in order, which is
// merged as it comes; other orders are sorted first.
template <typename Region> uint64_t covered_bytes(uint64_t regions, Region const& region)
{
    bool ordered = true;
    uint64_t last = 0;
    uint64_t last_from = 0;
    for (uint64_t i = 0; i < regions; ++i) {
        auto const [from, to] = region(i);
        if (from == to)
            continue;
        ordered = ordered && from >= last;
        last = from;
        last_from = std::max(last_from, from);
    }
    covered::sweep s;
    if (ordered) {
        for (uint64_t i = 0; i < regions; ++i) {
            auto const [from, to] = region(i);
            s.add(from, to);
        }
        return s.total();
    }
    std::vector<std::pair<uint64_t, uint64_t>> sorted;
    if (regions <= covered::most_sorted) {
        sorted.reserve(regions);
        for (uint64_t i = 0; i < regions; ++i)
            sorted.push_back(region(i));
        std::sort(sorted.begin(), sorted.end());
        for (auto const& [from, to] : sorted)
            s.add(from, to);
        return s.total();
    }

    // The starts counted by stretch of the file; stretches are then taken
    // together in order while their regions fit in one sort.
    uint64_t const width = last_from / covered::stretches + 1;
    std::vector<uint64_t> starting(covered::stretches);
    for (uint64_t i = 0; i < regions; ++i) {
        auto const [from, to] = region(i);
        if (from != to)
            ++starting[from / width];
    }
    // Each region that is not empty and starts at lo or after, before hi.
    auto const each_starting = [&](uint64_t lo, uint64_t hi, auto const& take) {
        for (uint64_t i = 0; i < regions; ++i) {
            auto const [from, to] = region(i);
            if (from != to && from >= lo && from < hi)
                take(from, to);
        }
    };
    sorted.reserve(covered::most_sorted);
    std::vector<uint64_t> farthest;
    for (uint64_t first = 0; first < covered::stretches;) {
        uint64_t next = first, held = 0;
        while (next < covered::stretches && (next == first || held + starting[next] <= covered::most_sorted))
            held += starting[next++];
        uint64_t const lo = first * width, hi = next * width;
        first = next;
        if (held == 0)
            continue;
        if (held > covered::most_sorted) {
            // More regions start within one stretch than a sort takes: only
            // the farthest end from each offset counts.
            farthest.assign(width, 0);
            each_starting(lo, hi, [&](uint64_t from, uint64_t to) {
                farthest[from - lo] = std::max(farthest[from - lo], to);
            });
            for (uint64_t k = 0; k < width; ++k)
                if (farthest[k] != 0)
                    s.add(lo + k, farthest[k]);
            continue;
        }
        sorted.clear();
        each_starting(lo, hi, [&](uint64_t from, uint64_t to) { sorted.emplace_back(from, to); });
        std::sort(sorted.begin(), sorted.end());
        for (auto const& [from, to] : sorted)
            s.add(from, to);
    }
    return s.total();
}

} // namespace hv
