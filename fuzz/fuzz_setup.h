#pragma once
// What the fuzz programs share besides their inputs (fuzz_setup.cpp).

namespace tw_fuzz {

// Mark the start and the end of an input for the memory bound a campaign
// sets with TW_FUZZ_MEMORY_LIMIT_MB: an input that makes the program hold
// more than that many megabytes above what it held when it started ends the
// run with a report that says so, which libFuzzer keeps as a crash. Under the
// sanitizers the figure is the live heap in the sizes asked for, checked at
// every allocation; without them, the peak of resident memory, checked at the
// input's end. An input's start also begins its record of the decoder's
// refusals (TW_FUZZ_DECODER_LOG).
void input_starts();
void input_ends();

} // namespace tw_fuzz
