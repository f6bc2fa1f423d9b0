#pragma once
// The threads a decoder session decodes on, all started before its filter
// goes on, since the filter lets no thread start (hv/io/decoder/sandbox.h):
// the parallel loops' pool, which also runs the work libwebp hands to a
// thread of its own, and for camera RAW, the OpenMP team LibRaw's parallel
// loops run on.

namespace hv::decoder {

// The pool, with as many workers as the loops take (the processors', unless
// a count is stored for them), and libwebp's workers lent to it; started
// once, it stays as it is. False when a thread cannot be started.
bool start_workers();

// libgomp's team, as large as LibRaw's loops take it. libgomp ends the
// process when it cannot start a thread.
void start_openmp_team();

} // namespace hv::decoder
