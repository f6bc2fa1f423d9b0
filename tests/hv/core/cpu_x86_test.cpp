/*
 * Tests missing_required_instruction_set on processors built from raw CPUID registers. It returns
 * null when SSE through SSE4.1 are present, and otherwise the name of the lowest missing set. The
 * rows show that SSE4.2 is not required and that a maximum basic leaf of 0 reports SSE even when
 * the bits are set.
 */
#include "hv/core/cpu_x86.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr uint32_t bit(int n)
{
    return uint32_t(1) << n;
}

// Leaf 1: SSE and SSE2 in EDX; SSE3, SSSE3, SSE4.1 and SSE4.2 in ECX.
constexpr uint32_t sse = bit(25);
constexpr uint32_t sse2 = bit(26);
constexpr uint32_t sse3 = bit(0);
constexpr uint32_t ssse3 = bit(9);
constexpr uint32_t sse41 = bit(19);
constexpr uint32_t sse42 = bit(20);

// Fills only the maximum leaf and leaf 1's EDX and ECX; the other raw fields keep their defaults.
hv::cpu_x86 processor(uint32_t max_leaf, uint32_t edx, uint32_t ecx)
{
    hv::cpu_x86_raw raw;
    raw.max_basic_leaf = max_leaf;
    raw.leaf1.edx = edx;
    raw.leaf1.ecx = ecx;
    return hv::cpu_x86::from_raw(raw);
}

} // namespace

TEST(cpu_x86, processors_without_sse41_are_refused_by_name)
{
    struct row {
        char const* what;
        hv::cpu_x86 cpu;
        char const* missing;
    };
    // A set is reported missing even when a higher one is set: SSE4.1 without SSSE3 gives SSSE3.
    row const rows[] = {
        {"SSE4.2 processor", processor(7, sse | sse2, sse3 | ssse3 | sse41 | sse42), nullptr},
        {"SSE4.1 without SSE4.2", processor(7, sse | sse2, sse3 | ssse3 | sse41), nullptr},
        {"SSSE3 processor of 2006", processor(10, sse | sse2, sse3 | ssse3), "SSE4.1"},
        {"SSE3 processor of 2004", processor(1, sse | sse2, sse3), "SSSE3"},
        {"SSE4.1 reported without SSSE3", processor(7, sse | sse2, sse3 | sse41), "SSSE3"},
        {"SSE2 only", processor(1, sse | sse2, 0), "SSE3"},
        {"no leaf 1 to read", processor(0, sse | sse2, sse3 | ssse3 | sse41), "SSE"},
    };
    for (auto const& r : rows) {
        char const* const missing = hv::missing_required_instruction_set(r.cpu);
        if (!r.missing)
            EXPECT_EQ(missing, nullptr) << r.what;
        else
            EXPECT_STREQ(missing, r.missing) << r.what;
    }
}
