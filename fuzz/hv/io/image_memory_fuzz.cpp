// libFuzzer target: the image loader's road from memory (format detection, the EXR header check, FreeImage's decoders).
#include "fuzz/fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    tw_fuzz::image_memory(data, size);
    return 0;
}
