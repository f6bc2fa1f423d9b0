#pragma once
// The memory a process holds: the address space it has mapped, for tests
// that leave it little room (RLIMIT_AS) to see how code copes when memory
// cannot be had, and the most it has held while a piece of code ran.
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

// Memory the process holds at this moment, in bytes.
inline long long resident_bytes()
{
    long long pages = 0;
    long long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4096;
}

// The most memory the process has held since it was last asked, above what
// it held then, in kB: writing 5 to /proc/self/clear_refs lowers the peak
// the kernel keeps to the memory held now, so an earlier, higher peak hides
// nothing.
class memory_peak {
public:
    // False when the kernel's peak could not be lowered or read.
    bool restart();
    long growth_kb() const;

private:
    long start = 0;
};

} // namespace tw_test
