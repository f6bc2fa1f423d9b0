// libFuzzer target: the JSON reader under the hvlut document reader.
#include "fuzz/fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    tw_fuzz::hvlut(data, size);
    return 0;
}
