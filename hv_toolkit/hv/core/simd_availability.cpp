/*
 * Builds the process's SIMD record from the x86 detector, keeping AVX and AVX-512 flags only when
 * the matching OS state flag is set. Two atomic flags link the static calls: force_baseline must
 * run before instance builds the record, and building sets a flag that makes a later force fail
 * its assertion.
 */
#include "hv/core/simd_availability.h"

#include "hv/core/assert.h"

#include <atomic>

namespace {

std::atomic<bool> forced_baseline{false};
// Set once the static record's initializer has run; force_baseline asserts it is still false.
std::atomic<bool> record_built{false};

// Clearing both OS state flags is enough, since the constructor then leaves every AVX and AVX-512
// flag false.
hv::cpu_x86 without_avx(hv::cpu_x86 cpu)
{
    cpu.os_avx = false;
    cpu.os_avx512 = false;
    return cpu;
}

} // namespace

simd_availability::simd_availability(hv::cpu_x86 const& cpu)
{
    sse = cpu.sse;
    sse2 = cpu.sse2;
    sse3 = cpu.sse3;
    ssse3 = cpu.ssse3;
    sse41 = cpu.sse41;
    sse42 = cpu.sse42;
    if (cpu.os_avx) {
        avx = cpu.avx;
        avx2 = cpu.avx2;
    }
    if (cpu.os_avx512) {
        avx512f = cpu.avx512f;
        avx512bw = cpu.avx512bw;
        avx512cd = cpu.avx512cd;
        avx512dq = cpu.avx512dq;
        avx512er = cpu.avx512er;
        avx512ifma = cpu.avx512ifma;
        avx512pf = cpu.avx512pf;
        avx512vbmi = cpu.avx512vbmi;
        avx512vl = cpu.avx512vl;
    }
}

simd_availability::simd_availability()
    : simd_availability(forced_baseline ? without_avx(hv::cpu_x86::instance()) : hv::cpu_x86::instance())
{
}

simd_availability const& simd_availability::instance()
{
    static simd_availability const sa = [] {
        simd_availability built;
        record_built = true;
        return built;
    }();
    return sa;
}

void simd_availability::force_baseline()
{
    // Forcing after the record exists would silently leave AVX2 in use.
    HV_ASSERT(!record_built);
    forced_baseline = true;
}

bool simd_availability::baseline_forced()
{
    return forced_baseline;
}
