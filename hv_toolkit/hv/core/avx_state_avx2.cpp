/*
 * Clears the upper halves of the 256-bit registers with VZEROUPPER.
 */
#include "hv/core/avx_state.h"

#include <immintrin.h>

namespace hv {

void clear_upper_register_state_avx() { _mm256_zeroupper(); }

} // namespace hv
