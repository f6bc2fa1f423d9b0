#pragma once
// The image decoder's side of the wall (the program hv_decoder runs it). The
// server announces itself on the control socket from the program and keeps
// a session process forked ahead, which prepares its filter and waits. For
// each session the program asks for, the server hands the waiting process
// the session's descriptors, tells the program which process it is, and
// forks the next. A session process takes one request, bounds and filters
// itself (hv/io/decoder/sandbox.h) before it reads the file's bytes, does
// the work, and ends. The server never reads a file's bytes itself.
#include "hv/io/decoder/channel.h"

#include <cstddef>
#include <sys/types.h>

namespace hv::decoder {

// What a session does with its request once it is bounded and filtered: it
// answers on the program's channel (identified, or decoded with its pixels
// left in place until the program has read them).
using session_work
    = void (*)(channel& program, kind what, request const& asked, unsigned char const* data, std::size_t size);

// The decoder's own work: identify with FreeImage's and LibRaw's readers, or
// decode with them.
void decoding_work(channel& program, kind what, request const& asked, unsigned char const* data, std::size_t size);

// Serves the program (which must be the parent of this process, and whose
// end takes this process with it) until it closes the control socket; the
// process's exit code.
int serve(int control_fd, pid_t program, session_work work);

} // namespace hv::decoder
