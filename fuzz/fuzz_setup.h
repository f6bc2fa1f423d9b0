#pragma once
// What the fuzz programs share besides their inputs (fuzz_setup.cpp).

namespace tw_fuzz {

// Marks the start of an input for the heap bound a campaign sets with
// TW_FUZZ_HEAP_LIMIT_MB: an input whose live heap grows more than that many
// megabytes above what was live when it started ends the run with a report
// that says so, which libFuzzer keeps as a crash. Without the variable it
// does nothing.
void input_starts();

} // namespace tw_fuzz
