// libFuzzer target: the image loader from memory and from a named file (format detection by content and by name for the formats without a signature, the checks made before decoding, FreeImage's decoders).
#include "fuzz/fuzz_inputs.h"
#include "fuzz/fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    tw_fuzz::input_starts();
    tw_fuzz::image_memory(data, size);
    tw_fuzz::input_ends();
    return 0;
}
