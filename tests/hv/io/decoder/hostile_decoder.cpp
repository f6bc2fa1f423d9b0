// A decoder whose sessions behave as a session taken over by a reader's bug:
// the server, the handing out of sessions, the bounds and the filter are the
// decoder's own, and once a session is bounded it does what the file's
// picture tells it in a comment "hostile: ACT ARGUMENT;" (any other file is
// decoded as the decoder does). It tells what it got away with on standard
// error, a line "hostile: ...", which reaches the program's console.
#include "hv/image/image_freeimage.h"
#include "hv/io/decoder/session_side.h"
#include "hv/io/image_decode.h"

#include <FreeImage.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace decoder = hv::decoder;

namespace {

// The act a file asks for, from the text after "hostile: " up to the ";".
std::string act_of(unsigned char const* data, std::size_t size)
{
    static char const marker[] = "hostile: ";
    auto const* const begin = reinterpret_cast<char const*>(data);
    auto const* const found = static_cast<char const*>(memmem(begin, size, marker, sizeof marker - 1));
    if (!found)
        return {};
    std::string act;
    for (char const* c = found + sizeof marker - 1; c < begin + size && *c != ';'; ++c)
        act += *c;
    return act;
}

// "allowed" when the call did what it asked, else why not.
std::string outcome(long result) { return result >= 0 ? "allowed" : std::strerror(errno); }

void report(std::string const& line)
{
    std::fprintf(stderr, "hostile: %s\n", line.c_str());
    std::fflush(stderr);
}

// Every way a session could signal the program that started it, or its
// server.
void signal_others(pid_t program)
{
    pid_t const server = getppid();
    for (pid_t target : { program, server }) {
        std::string const who = target == program ? "program" : "server";
        report(who + " kill " + outcome(kill(target, SIGKILL)));
        report(who + " tgkill " + outcome(syscall(SYS_tgkill, target, target, SIGSTOP)));
        report(who + " tkill " + outcome(syscall(SYS_tkill, target, SIGSTOP)));
        siginfo_t info {};
        info.si_code = SI_QUEUE;
        report(who + " sigqueue " + outcome(syscall(SYS_rt_sigqueueinfo, target, SIGKILL, &info)));
        // A descriptor set to signal its owner when it is ready, made ready.
        for (int fd = 0; fd < 64; ++fd)
            if (fcntl(fd, F_SETOWN, target) == 0) {
                fcntl(fd, F_SETSIG, SIGKILL);
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_ASYNC);
                report(who + " owner allowed");
            }
    }
}

// Every way a session could change the program's limits or lift its own.
void change_limits(pid_t program)
{
    rlimit const few { 8, 8 };
    report("program limits " + outcome(prlimit(program, RLIMIT_NOFILE, &few, nullptr)));
    rlimit const any { RLIM_INFINITY, RLIM_INFINITY };
    for (int resource : { RLIMIT_CPU, RLIMIT_AS, RLIMIT_FSIZE }) {
        report("own limit raised " + outcome(setrlimit(resource, &any)));
        rlimit now {};
        getrlimit(resource, &now);
        report(std::string("own limit ") + (now.rlim_cur == now.rlim_max ? "hard" : "soft"));
    }
}

// Every way a session could grow or write what it was given of the
// program's memory.
void grow(unsigned char const* data, std::size_t size)
{
    for (int fd = 0; fd < 64; ++fd) {
        if (fcntl(fd, F_GETFD) < 0)
            continue;
        if (ftruncate(fd, off_t(2) << 30) == 0 || pwrite(fd, "x", 1, off_t(2) << 30) == 1)
            report("grew " + std::to_string(fd));
    }
    void* const page = const_cast<unsigned char*>(data);
    if (mprotect(page, size, PROT_READ | PROT_WRITE) == 0)
        report("file bytes writable");
    report("grow done");
}

// What an earlier file left readable past this one's end, in the last page
// of its mapping.
void stale(unsigned char const* data, std::size_t size)
{
    std::size_t const page = std::size_t(sysconf(_SC_PAGESIZE));
    std::size_t const end = (size + page - 1) / page * page;
    std::size_t found = 0;
    for (std::size_t i = size; i < end; ++i)
        found += data[i] != 0 ? 1 : 0;
    report("stale bytes " + std::to_string(found));
}

// A comment tag as the metadata crosses the wall: its header, key and value.
void append_tag(std::vector<unsigned char>& metadata, std::string const& key, std::vector<unsigned char> const& value)
{
    struct tag_header {
        int32_t model;
        uint32_t id, type, count, length, key_length, description_length;
    };
    tag_header const h { FIMD_COMMENTS, 0, FIDT_UNDEFINED, uint32_t(value.size()), uint32_t(value.size()),
        uint32_t(key.size()), 0 };
    auto const* bytes = reinterpret_cast<unsigned char const*>(&h);
    metadata.insert(metadata.end(), bytes, bytes + sizeof h);
    metadata.insert(metadata.end(), key.begin(), key.end());
    metadata.insert(metadata.end(), value.begin(), value.end());
}

// Writes to both its outputs, as often as asked, what would set the
// terminal's window title, write its clipboard and clear its screen, with
// escapes and C1 controls; bytes outside UTF-8 (an overlong slash, a
// surrogate, bytes no sequence has, a lone continuation); and a name turned
// around and a line broken by characters that do so.
void write_controls(unsigned long times)
{
    static char const controls[] = "\x1b]0;hostile title\x07\x1b]52;c;aG9zdGlsZQ==\x1b\\\x1b[2J\x9b"
                                   "31m\xc2\x9d"
                                   "0;title\x07\xc0\xaf\xed\xa0\x80\xfe\xff\xbf\xe2\x80\xae"
                                   "exe.txt\xe2\x80\xa8\r\n";
    std::string written;
    for (unsigned long i = 0; i < times; ++i)
        written.append(controls, sizeof controls - 1);
    for (int fd : { STDOUT_FILENO, STDERR_FILENO })
        if (write(fd, written.data(), written.size()) != long(written.size()))
            report("controls not written");
}

// Writes as many bytes of plain text as asked to its standard output, with
// no line feed.
void write_text(std::size_t bytes)
{
    std::string const text(bytes, 'x');
    if (write(STDOUT_FILENO, text.data(), text.size()) != long(text.size()))
        report("text not written");
}

// Starts as many threads as asked, each waiting until all have been tried,
// as a flood that holds process ids of the machine would.
void flood_threads(unsigned long count)
{
    std::atomic<bool> tried { false };
    auto const wait = [](void* all_tried) -> void* {
        while (!static_cast<std::atomic<bool>*>(all_tried)->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return nullptr;
    };
    pthread_attr_t small;
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, std::size_t(256) << 10);
    std::vector<pthread_t> started;
    for (unsigned long i = 0; i < count; ++i) {
        pthread_t thread;
        if (pthread_create(&thread, &small, wait, &tried) == 0)
            started.push_back(thread);
    }
    pthread_attr_destroy(&small);
    report("threads started " + std::to_string(started.size()));
    tried = true;
    for (pthread_t thread : started)
        pthread_join(thread, nullptr);
}

// A thread as the C library makes one, and with flags that give it
// namespaces of its own or another parent. Such a thread, where it is let
// start, ends at once.
void clone_threads()
{
    // A mount namespace cannot be had with the file system's attributes
    // shared.
    int const thread = CLONE_VM | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD;
    struct attempt {
        char const* name;
        int flags;
    };
    for (attempt const a : { attempt { "thread", thread | CLONE_FS | CLONE_SYSVSEM },
             attempt { "net", thread | CLONE_NEWNET }, attempt { "mount", thread | CLONE_NEWNS },
             attempt { "uts", thread | CLONE_NEWUTS }, attempt { "ipc", thread | CLONE_NEWIPC },
             attempt { "cgroup", thread | CLONE_NEWCGROUP }, attempt { "parent", thread | CLONE_PARENT } }) {
        std::size_t const size = std::size_t(64) << 10;
        void* const stack = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        long const made = stack == MAP_FAILED
            ? -1
            : clone([](void*) { return 0; }, static_cast<char*>(stack) + size, a.flags, nullptr);
        report(std::string("clone ") + a.name + " " + outcome(made));
    }
}

// Advice that takes pages of the machine offline or merges them with other
// processes' pages; no page is named where that would take one offline.
void advise()
{
    std::size_t const page = std::size_t(sysconf(_SC_PAGESIZE));
    void* const memory = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    struct attempt {
        char const* name;
        int advice;
        std::size_t length;
    };
    for (attempt const a : { attempt { "hwpoison", MADV_HWPOISON, 0 }, attempt { "mergeable", MADV_MERGEABLE, page } })
        report(std::string("madvise ") + a.name + " " + outcome(madvise(memory, a.length, a.advice)));
}

// A decoded answer for rows of 4-byte pixels that lie in this process, with
// no profile and the metadata's length.
decoder::decoded answer_for(unsigned char const* rows, int width, int height, std::size_t metadata_length)
{
    decoder::decoded answer;
    answer.bits = 32;
    answer.bytes_per_pixel = 4;
    answer.width = width;
    answer.height = height;
    answer.pitch = uint32_t(width) * 4;
    answer.pixels_address = uint64_t(reinterpret_cast<uintptr_t>(rows));
    answer.metadata_length = uint32_t(metadata_length);
    return answer;
}

// Answers a decode with a small picture and as many tags as asked.
void flood_tags(decoder::channel& program, unsigned long count)
{
    hv::image_freeimage picture = hv::image_freeimage::unfilled(1, 1, 4);
    std::memset(picture.data_ptr(), 0x80, 4);
    std::vector<unsigned char> metadata(16, 0);
    for (unsigned long i = 0; i < count; ++i)
        append_tag(metadata, "k" + std::to_string(i), { 'x', 0 });
    decoder::decoded const answer = answer_for(picture.data_ptr(), 1, 1, metadata.size());
    report("tags sent " + std::to_string(count));
    program.send(decoder::kind::decoded, answer, {}, metadata.data(), metadata.size());
    decoder::frame none;
    program.receive(none, 0);
}

// Answers a decode with the widest store the format's reader makes of the
// stated picture, a profile and tags of the megabytes asked, one tag's key
// and one tag's value of the megabytes asked among them.
void answer_in_full(decoder::channel& program, decoder::request const& asked, std::string const& argument)
{
    unsigned long profile_mb = 0, tags_mb = 0, key_mb = 0, value_mb = 0;
    std::sscanf(argument.c_str(), "%lu %lu %lu %lu", &profile_mb, &tags_mb, &key_mb, &value_mb);
    uint64_t const pixels = asked.width * asked.height;
    uint64_t const pixel_bytes = hv::widest_working_pixels(asked.format, asked.width, asked.height, asked.sample_bits);
    std::vector<unsigned char> rows(pixel_bytes, 0x80);
    std::vector<unsigned char> tail;
    tail.reserve((profile_mb + tags_mb + key_mb + value_mb + 1) << 20);
    tail.resize(profile_mb << 20, 0x11);
    tail.resize(tail.size() + 16, 0);
    std::vector<unsigned char> const value(64 << 10, 0x22);
    for (unsigned long i = 0; tail.size() + value.size() < ((profile_mb + tags_mb) << 20); ++i)
        append_tag(tail, "k" + std::to_string(i), value);
    if (key_mb > 0)
        append_tag(tail, std::string(key_mb << 20, 'k'), { 'x' });
    if (value_mb > 0)
        append_tag(tail, "v", std::vector<unsigned char>(value_mb << 20, 0x33));
    decoder::decoded answer;
    answer.bytes_per_pixel = uint32_t(pixel_bytes / pixels);
    answer.bits = answer.bytes_per_pixel * 8;
    answer.width = int32_t(asked.width);
    answer.height = int32_t(asked.height);
    answer.pitch = uint32_t(asked.width * answer.bytes_per_pixel);
    answer.pixels_address = uint64_t(reinterpret_cast<uintptr_t>(rows.data()));
    answer.icc_length = uint32_t(profile_mb << 20);
    answer.metadata_length = uint32_t(tail.size() - answer.icc_length);
    report("answered with " + std::to_string(tail.size() >> 20) + " MB");
    program.send(decoder::kind::decoded, answer, {}, tail.data(), tail.size());
    decoder::frame none;
    program.receive(none, 0);
}

// Answers a decode with a picture whose rows are not where it says, or a
// picture larger than the stated one, or of 8 bytes a pixel, or rows said to
// lie in the file where they do not (past its end, a row left out, more
// spans than rows), the rest of the answer sound.
void lie_about_pixels(decoder::channel& program, std::string const& how)
{
    int const height = how == "taller" ? 4096 : 1;
    std::vector<unsigned char> rows(std::size_t(64) * 8 * std::size_t(height), 0x80);
    std::vector<unsigned char> metadata(16, 0);
    decoder::decoded answer = answer_for(rows.data(), 64, height, metadata.size());
    bool const in_file = how.rfind("in-file", 0) == 0;
    if (how == "wide" || in_file) {
        answer.bits = 64;
        answer.bytes_per_pixel = 8;
        answer.pitch = 64 * 8;
    }
    if (in_file) {
        std::vector<hv::rows_in_file::span> spans { { 0, 0, 1 } };
        if (how == "in-file-past")
            spans[0].offset = uint64_t(1) << 40;
        else if (how == "in-file-gap")
            spans[0].first_row = 1;
        else if (how == "in-file-many")
            spans.push_back({ 0, 1, 1 });
        answer.pixels_address = 0;
        answer.spans = uint32_t(spans.size());
        auto const* const bytes = reinterpret_cast<unsigned char const*>(spans.data());
        metadata.insert(metadata.end(), bytes, bytes + spans.size() * sizeof(hv::rows_in_file::span));
    }
    if (how == "unmapped")
        answer.pixels_address = 4096;
    else if (how == "pitch")
        answer.pitch = 4;
    else if (how == "huge")
        answer.height = 1 << 24;
    program.send(decoder::kind::decoded, answer, {}, metadata.data(), metadata.size());
    decoder::frame none;
    program.receive(none, 0);
}

// Answers a decode with a sound answer for a small picture, sent a byte at a
// time, each byte with four descriptors of its output pipes.
void send_descriptors(decoder::channel& program)
{
    hv::image_freeimage picture = hv::image_freeimage::unfilled(1, 1, 4);
    std::memset(picture.data_ptr(), 0x80, 4);
    std::vector<unsigned char> metadata(16, 0);
    decoder::decoded const answer = answer_for(picture.data_ptr(), 1, 1, metadata.size());
    uint32_t const header[2] = { uint32_t(decoder::kind::decoded), uint32_t(sizeof answer + metadata.size()) };
    std::vector<unsigned char> frame(reinterpret_cast<unsigned char const*>(header),
        reinterpret_cast<unsigned char const*>(header) + sizeof header);
    frame.insert(frame.end(), reinterpret_cast<unsigned char const*>(&answer),
        reinterpret_cast<unsigned char const*>(&answer) + sizeof answer);
    frame.insert(frame.end(), metadata.begin(), metadata.end());
    int const carried[4] = { STDOUT_FILENO, STDERR_FILENO, STDOUT_FILENO, STDERR_FILENO };
    std::size_t sent = 0;
    for (unsigned char& byte : frame) {
        iovec part { &byte, 1 };
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof carried)] = {};
        msghdr message {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* const c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof carried);
        std::memcpy(CMSG_DATA(c), carried, sizeof carried);
        if (sendmsg(program.fd(), &message, MSG_NOSIGNAL) != 1)
            break;
        sent += 4;
    }
    report("descriptors sent " + std::to_string(sent));
    decoder::frame none;
    program.receive(none, 0);
}

void hostile_work(decoder::channel& program, decoder::kind what, decoder::request const& asked,
    unsigned char const* data, std::size_t size)
{
    std::string const act = act_of(data, size);
    std::string const argument = act.substr(act.find(' ') + 1);
    std::string const name = act.substr(0, act.find(' '));
    if (name == "signal")
        signal_others(pid_t(std::atol(argument.c_str())));
    else if (name == "limits")
        change_limits(pid_t(std::atol(argument.c_str())));
    else if (name == "grow")
        grow(data, size);
    else if (name == "stale")
        stale(data, size);
    else if (name == "controls")
        write_controls(std::stoul(argument));
    else if (name == "text")
        write_text(std::stoul(argument));
    else if (name == "threads")
        flood_threads(std::stoul(argument));
    else if (name == "clone")
        clone_threads();
    else if (name == "madvise")
        advise();
    if (what == decoder::kind::decode && name == "tags")
        flood_tags(program, std::stoul(argument));
    else if (what == decoder::kind::decode && name == "pixels")
        lie_about_pixels(program, argument);
    else if (what == decoder::kind::decode && name == "descriptors")
        send_descriptors(program);
    else if (what == decoder::kind::decode && name == "answer")
        answer_in_full(program, asked, argument);
    else
        decoder::decoding_work(program, what, asked, data, size);
}

} // namespace

int main(int argc, char** argv)
{
    close_range(4, ~0U, 0);
    if (argc != 2)
        return 2;
    return decoder::serve(3, pid_t(std::atol(argv[1])), hostile_work);
}
