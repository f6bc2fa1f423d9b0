#include "hv/io/decoder/sandbox.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace hv::decoder {

namespace {

// The sanitizers reserve far more address space than any bound, and test
// whether memory can be read by writing it into a pipe.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif
constexpr bool address_space_bounded = !sanitized;

constexpr uint64_t mb = uint64_t(1) << 20;

// Libraries' buffers, tables and thread stacks beyond what the pixels take.
uint64_t margin(int workers) { return 256 * mb + uint64_t(std::max(workers, 1)) * 24 * mb; }

uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

uint64_t saturating_mul(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// Processor time by the bytes the readers take in: they copy what a file
// holds besides its pixels (a profile, metadata) several times over, into
// fresh memory. FreeImage's TIFF reader copies a 70 MB profile five times and
// more, which takes up to 12 s of processor time on a virtual machine whose
// host is busy (its page faults and copies are charged to the process): a
// second for every 2 MB leaves room thrice over. What is withheld from the
// readers, or lies past the picture's end, is only walked to leave it out: a
// second for every 32 MB of the whole file. The sanitizers' allocator maps
// every copy afresh with its shadow, and sets the freed ones aside instead of
// using them again: four times as long.
uint64_t cpu_seconds_for_bytes(uint64_t file_bytes, uint64_t read_bytes)
{
    uint64_t const read = std::min(read_bytes, file_bytes);
    return (file_bytes / (32 * mb) + read / (2 * mb)) * (sanitized ? 4 : 1);
}

std::chrono::milliseconds wall_for(uint64_t cpu_seconds)
{
    // Twice the processor time, for a decode that shares a busy machine.
    return std::chrono::milliseconds(std::min<uint64_t>(cpu_seconds, 24 * 3600) * 2000 + 3000);
}

// The filter as the kernel takes it, compiled for this process once it is
// forked and before it is given anything to read: libseccomp's compilation
// costs more than the rest of a small picture's session, and the rules name
// the process itself.
std::vector<sock_filter>& prepared()
{
    static std::vector<sock_filter> program;
    return program;
}

bool allow(scmp_filter_ctx filter, int call) { return seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0; }

template <typename... Conditions> bool allow_if(scmp_filter_ctx filter, int call, Conditions... conditions)
{
    return seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, sizeof...(conditions), conditions...) == 0;
}

scmp_filter_ctx sandbox_filter(pid_t self)
{
    scmp_filter_ctx const filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter)
        return nullptr;
    bool sound = true;
    // A descriptor's state by the descriptor alone (fstat, which the
    // sanitizers' runtime calls), never newfstatat: it resolves any path it
    // is given, AT_EMPTY_PATH or not, and a filter cannot read the path. The
    // C library's fstat, made of newfstatat, then fails: no reader calls it
    // on bytes it gets from memory, and standard output, which asks it for
    // its buffer's size, takes the usual one.
    for (int call :
        { SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(recvmsg),
            SCMP_SYS(recvfrom), SCMP_SYS(sendmsg), SCMP_SYS(sendto), SCMP_SYS(poll), SCMP_SYS(ppoll), SCMP_SYS(close),
            SCMP_SYS(fstat), SCMP_SYS(lseek), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(brk), SCMP_SYS(futex),
            SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(rt_sigreturn),
            SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction), SCMP_SYS(sigaltstack), SCMP_SYS(restart_syscall),
            SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getppid), SCMP_SYS(sched_yield), SCMP_SYS(nanosleep),
            SCMP_SYS(clock_nanosleep), SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday),
            SCMP_SYS(getrusage), SCMP_SYS(getrlimit), SCMP_SYS(sysinfo), SCMP_SYS(getrandom) })
        sound = sound && allow(filter, call);
    if (sanitized)
        sound = sound && allow(filter, SCMP_SYS(pipe2));
    // Signals only to its own threads (abort and the C library's thread
    // signals): no other process, neither directly nor through a descriptor
    // set to signal its owner.
    sound = sound && allow_if(filter, SCMP_SYS(tgkill), SCMP_A0(SCMP_CMP_EQ, uint64_t(self)));
    for (int command : { F_GETFD, F_SETFD, F_GETFL, F_SETFL })
        sound = sound && allow_if(filter, SCMP_SYS(fcntl), SCMP_A1(SCMP_CMP_EQ, uint64_t(command)));
    // Its own limits and processors, read only. A thread other than the
    // first asks for its processors by its own id, which a filter cannot
    // tell from another process's: it is told the call does not exist, which
    // the C library takes as no bound on its processors.
    sound = sound && allow_if(filter, SCMP_SYS(prlimit64), SCMP_A0(SCMP_CMP_EQ, 0), SCMP_A2(SCMP_CMP_EQ, 0))
        && allow_if(filter, SCMP_SYS(sched_getaffinity), SCMP_A0(SCMP_CMP_EQ, 0))
        && allow_if(filter, SCMP_SYS(sched_getaffinity), SCMP_A0(SCMP_CMP_EQ, uint64_t(self)))
        && seccomp_rule_add(
               filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(sched_getaffinity), 1, SCMP_A0(SCMP_CMP_GT, uint64_t(self)))
            == 0
        && seccomp_rule_add(
               filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(sched_getaffinity), 1, SCMP_A0(SCMP_CMP_LT, uint64_t(self)))
            == 0;
    // Memory is never made executable.
    sound = sound && allow_if(filter, SCMP_SYS(mmap), SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0))
        && allow_if(filter, SCMP_SYS(mprotect), SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    // Advice on its memory only as the decoding asks it: huge pages for
    // large blocks, and the sanitizers' shadow kept in small pages and out of
    // core files. No other advice, some of which takes pages of the machine
    // offline or merges them with other processes' pages.
    std::vector<int> advice { MADV_HUGEPAGE };
    if (sanitized)
        advice.insert(advice.end(), { MADV_NOHUGEPAGE, MADV_DONTDUMP });
    for (int kind : advice)
        sound = sound && allow_if(filter, SCMP_SYS(madvise), SCMP_A2(SCMP_CMP_EQ, uint64_t(kind)));
    // No thread and no process: the threads a session decodes on are
    // started before (hv/io/decoder/session_threads.h). The C library tries
    // clone3 first, whose flags a filter cannot read, and clone once it is
    // missing, which is refused.
    sound = sound && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    if (sound)
        return filter;
    seccomp_release(filter);
    return nullptr;
}

// What libseccomp writes of the filter (its program for the kernel, or its
// text), read back; empty when it cannot. The filter is released.
std::string exported(scmp_filter_ctx filter, int (*write)(scmp_filter_ctx, int))
{
    std::string bytes;
    if (!filter)
        return bytes;
    int const file = memfd_create("hv-seccomp", MFD_CLOEXEC);
    if (file >= 0 && write(filter, file) == 0) {
        off_t const size = lseek(file, 0, SEEK_END);
        if (size > 0) {
            bytes.resize(std::size_t(size));
            if (pread(file, bytes.data(), std::size_t(size), 0) != size)
                bytes.clear();
        }
    }
    if (file >= 0)
        close(file);
    seccomp_release(filter);
    return bytes;
}

// The filter's program as libseccomp writes it for the kernel; empty when
// it cannot.
std::vector<sock_filter> compiled(scmp_filter_ctx filter)
{
    std::string const bytes = exported(filter, seccomp_export_bpf);
    std::vector<sock_filter> program;
    if (bytes.size() % sizeof(sock_filter) == 0) {
        program.resize(bytes.size() / sizeof(sock_filter));
        std::memcpy(program.data(), bytes.data(), bytes.size());
    }
    return program;
}

// Hard and soft alike, so that the process cannot raise it again; never
// above a hard limit already in place.
bool set_limit(int resource, uint64_t value)
{
    rlimit now {};
    if (getrlimit(resource, &now) != 0)
        return false;
    rlim_t const bound = rlim_t(std::min<uint64_t>(value, now.rlim_max));
    rlimit const fixed { bound, bound };
    return setrlimit(resource, &fixed) == 0;
}

} // namespace

uint64_t mapped_bytes()
{
    std::FILE* const statm = std::fopen("/proc/self/statm", "re");
    if (!statm)
        return 0;
    unsigned long long pages = 0;
    bool const read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    return read ? uint64_t(pages) * uint64_t(sysconf(_SC_PAGESIZE)) : 0;
}

limits identify_limits(uint64_t baseline, uint64_t file_bytes, int workers)
{
    limits bounds;
    if (address_space_bounded)
        bounds.address_space = saturating_add(saturating_add(baseline, file_bytes), margin(workers));
    bounds.cpu_seconds = 2 + cpu_seconds_for_bytes(file_bytes, file_bytes);
    bounds.wall = wall_for(bounds.cpu_seconds);
    return bounds;
}

limits decode_limits(uint64_t baseline, uint64_t file_bytes, int workers, uint64_t width, uint64_t height,
    unsigned bits, bool raw, uint64_t read_bytes)
{
    uint64_t const pixels = saturating_mul(width, height);
    // Camera RAW processing holds the sensor's values, the demosaiced
    // picture and its denoising planes at once.
    uint64_t const per_pixel = raw ? 48 : (uint64_t(bits) + 7) / 8 + 8;
    limits bounds;
    if (address_space_bounded)
        bounds.address_space = saturating_add(
            saturating_add(saturating_add(baseline, file_bytes), saturating_mul(pixels, per_pixel)), margin(workers));
    // The slowest readers (JPEG 2000, OpenEXR, 16-bit PNG) take up to half a
    // second a megapixel on a busy machine; four times that leaves room for
    // a slower one, while a reader that spins on a small file stops at once.
    uint64_t const megapixels = pixels / 1000000;
    bounds.cpu_seconds = saturating_add((raw ? 10 : 2) + 2 * megapixels, cpu_seconds_for_bytes(file_bytes, read_bytes));
    bounds.wall = wall_for(bounds.cpu_seconds);
    return bounds;
}

std::string filter_text(pid_t self) { return exported(sandbox_filter(self), seccomp_export_pfc); }

bool prepare_sandbox()
{
    prepared() = compiled(sandbox_filter(getpid()));
    return !prepared().empty();
}

bool enter_sandbox(limits const& bounds)
{
    std::vector<sock_filter> const& program = prepared();
    if (program.empty())
        return false;
    rusage used {};
    if (getrusage(RUSAGE_SELF, &used) != 0)
        return false;
    uint64_t const spent = uint64_t(used.ru_utime.tv_sec) + uint64_t(used.ru_stime.tv_sec) + 1;
    if (!set_limit(RLIMIT_CPU, saturating_add(spent, bounds.cpu_seconds)) || !set_limit(RLIMIT_FSIZE, 0)
        || !set_limit(RLIMIT_CORE, 0) || (bounds.address_space != 0 && !set_limit(RLIMIT_AS, bounds.address_space)))
        return false;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    sock_fprog const fprog { static_cast<unsigned short>(program.size()), const_cast<sock_filter*>(program.data()) };
    // Every thread of the process, also those started before.
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &fprog) == 0;
}

} // namespace hv::decoder
