// libFuzzer target: the 3dl LUT reader.
#include "fuzz/fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    tw_fuzz::lut_3dl(data, size);
    return 0;
}
