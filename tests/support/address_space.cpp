#include "support/address_space.h"

#include <fstream>
#include <string>

namespace tw_test {

namespace {

// The kernel's high-water mark of the resident memory, in kB, or -1.
long high_water()
{
    std::ifstream status("/proc/self/status");
    std::string field;
    long kb = -1;
    while (status >> field)
        if (field == "VmHWM:" && status >> kb)
            break;
    return kb;
}

} // namespace

bool memory_peak::restart()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5" << std::flush;
    start = high_water();
    return bool(clear) && start > 0;
}

long memory_peak::growth_kb() const { return high_water() - start; }

} // namespace tw_test
