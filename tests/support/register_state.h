#pragma once
// Whether the upper halves of the calling thread's 256-bit registers are in
// use, as the processor reports it (XGETBV with ECX = 1, bit 2); empty where
// the processor cannot tell.
#include <cpuid.h>
#include <cstdint>
#include <optional>

namespace tw_test {

inline std::optional<bool> upper_register_halves_in_use()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE))
        return std::nullopt;
    if (!__get_cpuid_count(0xD, 1, &eax, &ebx, &ecx, &edx) || !(eax & (1u << 2)))
        return std::nullopt;
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return (low & (1u << 2)) != 0;
}

} // namespace tw_test
