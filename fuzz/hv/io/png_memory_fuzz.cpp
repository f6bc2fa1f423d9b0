// libFuzzer target: the PNG memory road of the image stores.
#include "fuzz/fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    tw_fuzz::png_memory(data, size);
    return 0;
}
