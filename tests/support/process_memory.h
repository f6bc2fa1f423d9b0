#pragma once
// A process forbidden to read another's memory, as a system forbids it with
// Yama's kernel.yama.ptrace_scope at 2 or 3 or with a container's security
// profile: tests see how the program names that cause without changing the
// machine's settings.

namespace tw_test {

// From now on process_vm_readv fails as not permitted in this process, on
// all its threads and in every process it starts; false when that cannot
// be set.
bool forbid_reading_other_processes();

} // namespace tw_test
