#pragma once
// The image decoder process's side (the program hv_decoder runs it): it
// announces itself on the control socket from the program, then forks a
// session for each file, from a process that has loaded and set up the
// libraries once and never runs a decoder itself. A session bounds itself
// (hv/io/decoder/sandbox.h) before it reads the file's bytes, identifies
// them, decodes them into memory the program lends it, and ends.

namespace hv::decoder {

// Serves until the program closes the control socket; the process's exit
// code.
int serve(int control_fd);

} // namespace hv::decoder
