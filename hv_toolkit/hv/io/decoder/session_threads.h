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

// Forks while every worker of the pool waits in a task of its own, holding
// nothing: the child, which has the forking thread alone, finds every lock
// of the libraries' and of the allocator's free, where a worker forked in
// the middle of its own work would leave one held for good. As fork: 0 in
// the child, the child's id or -1 in the parent.
int fork_with_workers_waiting();

} // namespace hv::decoder
