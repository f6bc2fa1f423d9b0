/*
 * Builds made-up raw processor registers, turns them into flags with hv::cpu_x86::from_raw and
 * simd_availability, and checks which instruction sets are reported. A feature counts only when
 * its CPUID bit is set, the basic leaf holding it is within the highest leaf, and the
 * extended-state bits report its register state as saved. A last test checks that instance() hands
 * every thread the same object, that it matches the compiler's own runtime check unless the
 * baseline is forced, and that force_baseline is expected to throw once instance() has run.
 */
#include "hv/core/simd_availability.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// Mask with only bit n set; n must stay below 32, since a larger shift of a 32-bit value is
// undefined.
constexpr uint32_t bit(int n)
{
    return uint32_t(1) << n;
}

// Leaf 1: SSE, SSE2 in EDX; SSE3, SSSE3, SSE4.1, SSE4.2, OSXSAVE, AVX in ECX.
constexpr uint32_t leaf1_edx_sse = bit(25) | bit(26);
constexpr uint32_t leaf1_ecx_sse = bit(0) | bit(9) | bit(19) | bit(20);
constexpr uint32_t leaf1_ecx_osxsave = bit(27);
constexpr uint32_t leaf1_ecx_avx = bit(28);
// Leaf 7: AVX2 and the nine AVX-512 flags of the record.
constexpr uint32_t leaf7_ebx_avx2 = bit(5);
// Eight AVX-512 bits in EBX plus the VBMI bit in ECX below make the nine flags that avx512_count
// adds up.
constexpr uint32_t leaf7_ebx_avx512 = bit(16) | bit(17) | bit(21) | bit(26) | bit(27) | bit(28) | bit(30) | bit(31);
constexpr uint32_t leaf7_ecx_avx512vbmi = bit(1);

// Sets every feature bit, so the table's rows differ only in the highest basic leaf, OSXSAVE and
// the extended-state bits.
hv::cpu_x86_raw processor(uint32_t max_leaf, bool osxsave, uint64_t xcr0)
{
    hv::cpu_x86_raw raw;
    raw.max_basic_leaf = max_leaf;
    raw.leaf1.edx = leaf1_edx_sse;
    // OSXSAVE is optional so that a row can show the extended-state bits being ignored when it is
    // clear, which leaves AVX and everything above it off.
    raw.leaf1.ecx = leaf1_ecx_sse | leaf1_ecx_avx | (osxsave ? leaf1_ecx_osxsave : 0);
    raw.leaf7.ebx = leaf7_ebx_avx2 | leaf7_ebx_avx512;
    raw.leaf7.ecx = leaf7_ecx_avx512vbmi;
    raw.xcr0 = xcr0;
    return raw;
}

bool all_sse(simd_availability const& s)
{
    return s.sse && s.sse2 && s.sse3 && s.ssse3 && s.sse41 && s.sse42;
}

// Adds the nine booleans as 0 or 1, so a row can expect any count from 0 to 9 and not just all or
// none.
int avx512_count(simd_availability const& s)
{
    return s.avx512f + s.avx512bw + s.avx512cd + s.avx512dq + s.avx512er + s.avx512ifma + s.avx512pf +
           s.avx512vbmi + s.avx512vl;
}

} // namespace

TEST(simd_availability, flags_from_raw_registers)
{
    struct row {
        const char* what;
        hv::cpu_x86_raw raw;
        bool sse;
        bool avx;
        bool avx2;
        int avx512;
    };
    // Traced from the rows: a highest leaf of 6 keeps leaf 1's AVX but drops leaf 7's AVX2 and
    // AVX-512; a highest leaf of 0 drops even SSE; and AVX2 needs the AVX state saved, so it is
    // off wherever AVX is off.
    row const rows[] = {
        {"everything saved by the system", processor(7, true, 0xE7), true, true, true, 9},
        {"AVX2 processor, system saves no AVX state", processor(7, true, 0x3), true, false, false, 0},
        {"AVX-512 processor, system saves AVX but not AVX-512 state", processor(7, true, 0x7), true, true, true, 0},
        {"OSXSAVE clear: XCR0 is not consulted", processor(7, false, 0xE7), true, false, false, 0},
        {"highest basic leaf below 7", processor(6, true, 0xE7), true, true, false, 0},
        {"no leaf 1 at all", processor(0, true, 0xE7), false, false, false, 0},
        {"AVX-512 state without AVX state", processor(7, true, 0xE1), true, false, false, 0},
    };
    for (auto const& r : rows) {
        simd_availability const s(hv::cpu_x86::from_raw(r.raw));
        EXPECT_EQ(all_sse(s), r.sse) << r.what;
        EXPECT_EQ(s.avx, r.avx) << r.what;
        EXPECT_EQ(s.avx2, r.avx2) << r.what;
        EXPECT_EQ(avx512_count(s), r.avx512) << r.what;
    }
}

// Sets one bit from each group on its own, so a flag wired to a neighbouring bit shows up: EDX bit
// 26 alone gives SSE2 but not SSE, ECX bit 19 alone gives SSE4.1, and EBX bits 16 and 31 give
// exactly two AVX-512 flags.
TEST(simd_availability, each_flag_follows_its_own_bit)
{
    hv::cpu_x86_raw raw = processor(7, true, 0xE7);
    raw.leaf1.edx = bit(26);
    raw.leaf1.ecx = leaf1_ecx_osxsave | leaf1_ecx_avx | bit(19);
    raw.leaf7.ebx = bit(16) | bit(31);
    raw.leaf7.ecx = 0;
    simd_availability const s(hv::cpu_x86::from_raw(raw));
    EXPECT_FALSE(s.sse);
    EXPECT_TRUE(s.sse2);
    EXPECT_FALSE(s.sse3);
    EXPECT_FALSE(s.ssse3);
    EXPECT_TRUE(s.sse41);
    EXPECT_FALSE(s.sse42);
    EXPECT_TRUE(s.avx);
    EXPECT_FALSE(s.avx2);
    EXPECT_TRUE(s.avx512f);
    EXPECT_TRUE(s.avx512vl);
    EXPECT_EQ(avx512_count(s), 2);
}

TEST(simd_availability, this_machine_agrees_with_the_compiler_runtime)
{
    // Two threads race to the first call of instance(); the same address from both means a single
    // object was built.
    simd_availability const* seen[2] = {nullptr, nullptr};
    std::thread a([&] { seen[0] = &simd_availability::instance(); });
    std::thread b([&] { seen[1] = &simd_availability::instance(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);

    simd_availability const& s = simd_availability::instance();
    EXPECT_TRUE(s.sse41) << "the toolkit is built for SSE4.1";
    // With the baseline forced, AVX and everything above it read as false whatever the processor
    // supports.
    if (simd_availability::baseline_forced()) {
        EXPECT_FALSE(s.avx2);
        EXPECT_FALSE(s.avx);
        EXPECT_EQ(avx512_count(s), 0);
    } else {
        // Loads the processor data that __builtin_cpu_supports reads, so the comparison does not
        // depend on it having been loaded already.
        __builtin_cpu_init();
        EXPECT_EQ(s.avx2, bool(__builtin_cpu_supports("avx2")));
        EXPECT_EQ(s.avx, bool(__builtin_cpu_supports("avx")));
        EXPECT_EQ(s.avx512f, bool(__builtin_cpu_supports("avx512f")));
    }
    // The test expects the baseline to be locked once instance() has run, so forcing it now throws
    // a std::string.
    EXPECT_THROW(simd_availability::force_baseline(), std::string);
}
