#pragma once
// What the x86 processor offers and what the operating system saves on a
// context switch, from CPUID and XGETBV. from_raw() is a pure function of the
// register values, so every combination can be tested on any machine.
#include <cstdint>

namespace hv {

struct cpuid_registers {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// The registers the detection reads. Leaf 7 is only meaningful when
// max_basic_leaf reaches 7, and xcr0 only when leaf 1 reports OSXSAVE.
struct cpu_x86_raw {
    uint32_t max_basic_leaf = 0;
    cpuid_registers leaf1;
    cpuid_registers leaf7;
    uint64_t xcr0 = 0;
};

struct cpu_x86 {
    bool sse = false;
    bool sse2 = false;
    bool sse3 = false;
    bool ssse3 = false;
    bool sse41 = false;
    bool sse42 = false;
    bool avx = false;
    bool avx2 = false;
    bool avx512f = false;
    bool avx512bw = false;
    bool avx512cd = false;
    bool avx512dq = false;
    bool avx512er = false;
    bool avx512ifma = false;
    bool avx512pf = false;
    bool avx512vbmi = false;
    bool avx512vl = false;
    // The operating system saves the YMM (resp. ZMM and opmask) state.
    bool os_avx = false;
    bool os_avx512 = false;

    static cpu_x86 from_raw(cpu_x86_raw const& raw);
    // Queries this processor; XGETBV only when OSXSAVE is set, leaf 7 only
    // when the processor has it.
    static cpu_x86_raw read_host();
    // This machine's answer, detected once on first use.
    static cpu_x86 const& instance();
};

} // namespace hv

namespace hv {

// The toolkit is compiled for SSE4.1, which lets the compiler use every
// instruction set up to it. The name of the first one `cpu` lacks, or null
// when it can run the toolkit.
char const* missing_required_instruction_set(cpu_x86 const& cpu);

} // namespace hv
