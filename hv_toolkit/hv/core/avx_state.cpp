#include "hv/core/avx_state.h"

#include "hv/core/cpu_x86.h"

namespace hv {

void clear_upper_register_state()
{
    // The instruction exists on every processor with AVX, whatever the
    // program's choice of kernels (a forced baseline included).
    static bool const has_avx = cpu_x86::instance().avx && cpu_x86::instance().os_avx;
    if (has_avx)
        clear_upper_register_state_avx();
}

} // namespace hv
