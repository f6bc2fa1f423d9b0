// The program's entry point. This file is compiled for the x86-64 baseline:
// the processor check must run on any machine, before the first instruction
// of the SSE4.1 code that everything else is compiled for.
#include "start_up.h"

#include "hv/core/cpu_x86.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (char const* missing = hv::missing_required_instruction_set(hv::cpu_x86::from_raw(hv::cpu_x86::read_host()))) {
        std::fprintf(stderr, "Tonewright needs a processor with %s; this processor does not have it.\n", missing);
        return 1;
    }
    return run_application(argc, argv);
}
