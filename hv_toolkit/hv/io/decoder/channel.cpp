/*
 * Frames travel as an 8-byte header (kind and payload length) followed by the payload, with any
 * descriptors attached as SCM_RIGHTS to the first byte sent. send gathers header, payload and tail
 * into one sendmsg and, after a partial write, moves the iovec array forward. receive keeps its
 * progress in header, header_got, pending and payload_got, so a call that returns false at its
 * deadline leaves a half-read frame for the next call to continue. frame owns the descriptors it
 * carries and channel owns its socket; both close them on destruction, and a move leaves the
 * source owning nothing.
 */
#include "hv/io/decoder/channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hv::decoder {

namespace {

// More descriptors than any frame carries.
constexpr int most_fds = 4;

// The most of a payload read at once. Its room is reserved whole when the
// header arrives, and its pages are touched a step at a time as bytes
// arrive: a header stating more than follows costs no memory, and a payload
// that does arrive is never copied to a larger one on its way in.
constexpr std::size_t payload_step = std::size_t(1) << 20;

// How long poll may wait until the deadline (-1: without end), at most a
// minute at a time; false once it has passed.
bool time_left(std::chrono::steady_clock::time_point deadline, int& wait_ms)
{
    wait_ms = -1;
    if (deadline == std::chrono::steady_clock::time_point::max())
        return true;
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    // The +1 makes up for duration_cast truncating: with 1500.7 ms left, left is 1500 and poll
    // waits 1501 ms, so it does not wake just before the deadline. The one-minute cap keeps the
    // value within int.
    wait_ms = int(std::min<long long>(left.count() + 1, 60000));
    return true;
}

} // namespace

frame::frame(frame&& other) noexcept
    : what(other.what)
    , payload(std::move(other.payload))
    , fds(std::move(other.fds))
{
    // Clearing matters because a moved-from vector's contents are unspecified, and the source's
    // destructor would otherwise close descriptors this frame now owns.
    other.fds.clear();
}

frame& frame::operator=(frame&& other) noexcept
{
    if (this != &other) {
        // Descriptors this frame still owns are closed before it takes the other frame's.
        for (int fd : fds)
            ::close(fd);
        what = other.what;
        payload = std::move(other.payload);
        fds = std::move(other.fds);
        other.fds.clear();
    }
    return *this;
}

frame::~frame()
{
    for (int fd : fds)
        ::close(fd);
}

int frame::take_fd()
{
    if (fds.empty())
        return -1;
    int const fd = fds.front();
    // From here on the caller owns the descriptor; the frame's destructor no longer closes it.
    fds.erase(fds.begin());
    return fd;
}

channel::channel(int fd, descriptors carried)
    : socket(fd)
    , takes_descriptors(carried == descriptors::taken)
{
}

channel::channel(channel&& other) noexcept
    : socket(other.socket)
    , takes_descriptors(other.takes_descriptors)
    , refused_sent(other.refused_sent)
    , header(other.header)
    , header_got(other.header_got)
    , pending(std::move(other.pending))
    , payload_got(other.payload_got)
{
    // The source no longer closes the socket, and its zeroed counters stop it from acting as
    // though it had a frame under way.
    other.socket = -1;
    other.header_got = 0;
    other.payload_got = 0;
}

channel& channel::operator=(channel&& other) noexcept
{
    if (this != &other) {
        close();
        socket = other.socket;
        takes_descriptors = other.takes_descriptors;
        refused_sent = other.refused_sent;
        header = other.header;
        header_got = other.header_got;
        pending = std::move(other.pending);
        payload_got = other.payload_got;
        other.socket = -1;
        other.header_got = 0;
        other.payload_got = 0;
    }
    return *this;
}

channel::~channel() { close(); }

void channel::close()
{
    if (socket >= 0)
        ::close(socket);
    socket = -1;
    // Replacing pending closes any descriptors that arrived for an unfinished frame.
    pending = frame();
    header_got = 0;
    payload_got = 0;
}

bool channel::send(kind what, void const* payload, std::size_t length, std::vector<int> const& carried,
    void const* tail, std::size_t tail_length, std::chrono::steady_clock::time_point deadline)
{
    // The length must fit the header's 32-bit field, and the descriptors must fit the fixed
    // control buffer.
    if (socket < 0 || length + tail_length > UINT32_MAX || carried.size() > most_fds)
        return false;
    frame_header const header { uint32_t(what), uint32_t(length + tail_length) };
    iovec parts[3] = { { const_cast<frame_header*>(&header), sizeof header }, { const_cast<void*>(payload), length },
        { const_cast<void*>(tail), tail_length } };
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * most_fds)] = {};
    msghdr message {};
    message.msg_iov = parts;
    message.msg_iovlen = 3;
    if (!carried.empty()) {
        message.msg_control = control;
        // The control length counts only the descriptors actually carried, not the buffer's full
        // room for most_fds.
        message.msg_controllen = CMSG_SPACE(sizeof(int) * carried.size());
        cmsghdr* const c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * carried.size());
        std::memcpy(CMSG_DATA(c), carried.data(), sizeof(int) * carried.size());
    }
    // The descriptors travel with the first byte; the rest may take several
    // writes.
    std::size_t const total = sizeof header + length + tail_length;
    std::size_t sent = 0;
    bool const bounded = deadline != std::chrono::steady_clock::time_point::max();
    while (sent < total) {
        // MSG_NOSIGNAL makes a vanished peer an error instead of SIGPIPE. MSG_DONTWAIT is set only
        // when there is a deadline, so an unbounded send blocks inside sendmsg.
        ssize_t const n = ::sendmsg(socket, &message, MSG_NOSIGNAL | (bounded ? MSG_DONTWAIT : 0));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && bounded && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable { socket, POLLOUT, 0 };
            int wait_ms = -1;
            // A poll interrupted by a signal simply loops, and time_left checks the deadline again
            // on each turn.
            if (!time_left(deadline, wait_ms) || (::poll(&writable, 1, wait_ms) < 0 && errno != EINTR))
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        sent += std::size_t(n);
        // The descriptors went with the first write that succeeded; without clearing, each later
        // write would send them again.
        message.msg_control = nullptr;
        message.msg_controllen = 0;
        std::size_t skip = std::size_t(n);
        // Parts wholly sent are dropped and the next is trimmed. With an 8-byte header, a 100-byte
        // payload and n = 50, the header is dropped, skip becomes 42, and the payload part resumes
        // at offset 42 with 58 bytes left.
        while (message.msg_iovlen > 0 && skip >= message.msg_iov[0].iov_len) {
            skip -= message.msg_iov[0].iov_len;
            ++message.msg_iov;
            --message.msg_iovlen;
        }
        if (message.msg_iovlen > 0) {
            message.msg_iov[0].iov_base = static_cast<char*>(message.msg_iov[0].iov_base) + skip;
            message.msg_iov[0].iov_len -= skip;
        }
    }
    return true;
}

bool channel::receive(frame& out, std::size_t longest, std::chrono::steady_clock::time_point deadline,
    std::vector<int> const& side_fds, std::function<void(int fd)> const& on_side)
{
    for (;;) {
        // The header first, then the payload straight into its own vector.
        bool const headed = header_got == sizeof header;
        // This also completes a frame with an empty payload as soon as its header is whole.
        if (headed && payload_got == header.length) {
            out = std::move(pending);
            pending = frame();
            header_got = 0;
            payload_got = 0;
            return true;
        }
        if (socket < 0)
            return false;

        std::vector<pollfd> watched { { socket, POLLIN, 0 } };
        for (int fd : side_fds)
            watched.push_back({ fd, POLLIN, 0 });
        int wait_ms = -1;
        if (!time_left(deadline, wait_ms))
            return false;
        int const ready = ::poll(watched.data(), nfds_t(watched.size()), wait_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return false;
        // Side descriptors are handled on every wake, even when the socket itself is not readable.
        for (std::size_t i = 1; i < watched.size(); ++i)
            if (watched[i].revents != 0 && on_side)
                on_side(watched[i].fd);
        if (watched[0].revents == 0)
            continue;

        // No further than the frame under way, so that a later frame's
        // descriptors are not taken for this one's.
        if (headed && payload_got == pending.payload.size())
            pending.payload.resize(std::min<std::size_t>(header.length, payload_got + payload_step));
        // Before the header is whole, bytes go straight into the header struct, and only as many
        // as it still lacks.
        iovec part = headed
            ? iovec { pending.payload.data() + payload_got, pending.payload.size() - payload_got }
            : iovec { reinterpret_cast<unsigned char*>(&header) + header_got, sizeof header - header_got };
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * most_fds)];
        msghdr message {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        // Without room for them, descriptors never enter this process: the
        // system closes them and marks the message cut.
        if (takes_descriptors) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
        }
        // MSG_CMSG_CLOEXEC marks received descriptors close-on-exec. MSG_DONTWAIT is safe because
        // poll reported the socket readable; EAGAIN goes back to poll.
        ssize_t const n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // A read of 0 bytes means the peer closed its end.
        if (n <= 0)
            return false;
        // The system has already closed the refused descriptors, so nothing is collected.
        if (!takes_descriptors && (message.msg_flags & MSG_CTRUNC)) {
            refused_sent = true;
            return false;
        }
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                // The descriptor count comes from the message length; for example, two descriptors
                // give CMSG_LEN(8) - CMSG_LEN(0) = 8 bytes, so count is 2.
                std::size_t const count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (std::size_t i = 0; i < count; ++i) {
                    int fd;
                    std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                    pending.fds.push_back(fd);
                }
            }
        // The flag is also set here when a peer sent more than most_fds descriptors. Those that
        // did arrive stay in pending and are closed along with it.
        if (message.msg_flags & MSG_CTRUNC)
            return false;
        if (headed) {
            payload_got += std::size_t(n);
            continue;
        }
        header_got += std::size_t(n);
        if (header_got == sizeof header) {
            // An oversized length is rejected before any payload memory is reserved for it.
            if (header.length > longest)
                return false;
            pending.what = kind(header.what);
            pending.payload.clear();
            pending.payload.reserve(header.length);
        }
    }
}

} // namespace hv::decoder
