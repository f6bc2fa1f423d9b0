/*
 * Turns CPUID and XGETBV register values into the flags of cpu_x86. read_host queries the
 * processor, from_raw decodes raw values without touching hardware, and instance runs both once
 * and keeps the result. missing_required_instruction_set checks that result against the baseline.
 */
#include "hv/core/cpu_x86.h"

#include <cpuid.h>

namespace hv {

namespace {

bool bit(uint32_t value, int n)
{
    return (value >> n) & 1u;
}

// XCR0 bits: SSE and AVX state; then opmask, ZMM0-15 upper halves, ZMM16-31.
constexpr uint64_t xcr0_avx_state = 0x6;
constexpr uint64_t xcr0_avx512_state = 0xE6;

uint64_t read_xcr0()
{
    // The instruction itself, so this file needs no -mxsave.
    uint32_t low = 0;
    uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (uint64_t(high) << 32) | low;
}

} // namespace

cpu_x86 cpu_x86::from_raw(cpu_x86_raw const& raw)
{
    cpu_x86 c;
    // A processor without leaf 1 reports every flag false.
    if (raw.max_basic_leaf < 1)
        return c;
    auto const& l1 = raw.leaf1;
    c.sse = bit(l1.edx, 25);
    c.sse2 = bit(l1.edx, 26);
    c.sse3 = bit(l1.ecx, 0);
    c.ssse3 = bit(l1.ecx, 9);
    c.sse41 = bit(l1.ecx, 19);
    c.sse42 = bit(l1.ecx, 20);
    c.avx = bit(l1.ecx, 28);

    bool const osxsave = bit(l1.ecx, 27);
    // The XCR0 bits are trusted only when OSXSAVE and AVX are both set; otherwise os_avx and
    // os_avx512 stay false whatever xcr0 holds.
    if (osxsave && c.avx) {
        c.os_avx = (raw.xcr0 & xcr0_avx_state) == xcr0_avx_state;
        c.os_avx512 = c.os_avx && (raw.xcr0 & xcr0_avx512_state) == xcr0_avx512_state;
    }

    // Below leaf 7 the AVX2 and AVX-512 flags are never read and stay false.
    if (raw.max_basic_leaf >= 7) {
        auto const& l7 = raw.leaf7;
        c.avx2 = bit(l7.ebx, 5);
        c.avx512f = bit(l7.ebx, 16);
        c.avx512dq = bit(l7.ebx, 17);
        c.avx512ifma = bit(l7.ebx, 21);
        c.avx512pf = bit(l7.ebx, 26);
        c.avx512er = bit(l7.ebx, 27);
        c.avx512cd = bit(l7.ebx, 28);
        c.avx512bw = bit(l7.ebx, 30);
        c.avx512vl = bit(l7.ebx, 31);
        c.avx512vbmi = bit(l7.ecx, 1);
    }
    return c;
}

cpu_x86_raw cpu_x86::read_host()
{
    cpu_x86_raw raw;
    raw.max_basic_leaf = __get_cpuid_max(0, nullptr);
    if (raw.max_basic_leaf >= 1) {
        auto& r = raw.leaf1;
        __cpuid(1, r.eax, r.ebx, r.ecx, r.edx);
    }
    if (raw.max_basic_leaf >= 7) {
        auto& r = raw.leaf7;
        __cpuid_count(7, 0, r.eax, r.ebx, r.ecx, r.edx);
    }
    // leaf1 stays zeroed when max_basic_leaf is below 1, so xcr0 then stays 0.
    if (bit(raw.leaf1.ecx, 27))
        raw.xcr0 = read_xcr0();
    return raw;
}

cpu_x86 const& cpu_x86::instance()
{
    // A function-local static: the detection runs once, on the first call from any thread.
    static cpu_x86 const detected = from_raw(read_host());
    return detected;
}

} // namespace hv

namespace hv {

char const* missing_required_instruction_set(cpu_x86 const& cpu)
{
    // Tested in ascending order, so the first set missing is the one named; SSE4.2 and AVX are not
    // required.
    if (!cpu.sse)
        return "SSE";
    if (!cpu.sse2)
        return "SSE2";
    if (!cpu.sse3)
        return "SSE3";
    if (!cpu.ssse3)
        return "SSSE3";
    if (!cpu.sse41)
        return "SSE4.1";
    return nullptr;
}

} // namespace hv
