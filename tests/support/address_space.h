#pragma once
// The address space a process has mapped, for tests that leave it little
// room (RLIMIT_AS) to see how code copes when memory cannot be had.
#include <cstdio>

namespace tw_test {

// Virtual memory of the process in bytes.
inline long long mapped_bytes()
{
    long long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return pages * 4096;
}

} // namespace tw_test
