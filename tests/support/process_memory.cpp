/*
 * Installs a seccomp filter that lets every system call through but process_vm_readv, which then
 * fails with EPERM, on all threads through TSYNC.
 */
#include "support/process_memory.h"

#include <seccomp.h>

#include <cerrno>

namespace tw_test {

bool forbid_reading_other_processes()
{
    scmp_filter_ctx const filter = seccomp_init(SCMP_ACT_ALLOW);
    bool const set = filter && seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0
        && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(process_vm_readv), 0) == 0
        && seccomp_load(filter) == 0;
    // The context is freed here; a loaded filter stays in force.
    seccomp_release(filter);
    return set;
}

} // namespace tw_test
