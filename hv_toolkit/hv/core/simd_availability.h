#pragma once
// Which SIMD extensions this process may use: built once on first use and
// read-only afterwards. Operations with an AVX2 variant test `avx2` on every
// call and run their baseline variant when it is false.
#include "hv/core/cpu_x86.h"

struct simd_availability {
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

    // From this machine's detector; baseline only when forced.
    simd_availability();
    // From any detector answer: AVX flags only with the OS's AVX state,
    // AVX-512 flags only with its AVX-512 state.
    explicit simd_availability(hv::cpu_x86 const& cpu);

    static simd_availability const& instance();

    // Makes the record report no AVX of any kind, so that every dispatcher
    // takes its baseline variant even on a machine with AVX2 (tests run
    // whole binaries this way). Must be called before the first instance().
    static void force_baseline();
    static bool baseline_forced();
};
