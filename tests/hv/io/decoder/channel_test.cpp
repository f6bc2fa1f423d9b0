// The decoder's messages: frames of any length with the descriptors they
// carry, each kept to its own frame, or refused where none are taken; a
// deadline, a peer that has gone and a frame longer than allowed end a wait,
// and a deadline a send;
// side descriptors are served while it lasts; a frame's payload costs memory
// only as its bytes arrive; and no payload carries a byte its sender did not
// write.
#include "hv/io/decoder/channel.h"
#include "support/address_space.h"
#include "support/sanitizer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace decoder = hv::decoder;
using clock_type = std::chrono::steady_clock;

namespace {

struct pair_of_channels {
    pair_of_channels()
    {
        int ends[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        a = decoder::channel(ends[0]);
        b = decoder::channel(ends[1]);
    }
    decoder::channel a;
    decoder::channel b;
};

std::string read_all(int fd)
{
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, std::size_t(n));
    return text;
}

} // namespace

TEST(decoder_channel, frames_arrive_whole_with_their_descriptors)
{
    pair_of_channels p;
    int first[2];
    int second[2];
    ASSERT_EQ(pipe(first), 0);
    ASSERT_EQ(pipe(second), 0);
    std::vector<unsigned char> large(3 << 20);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<unsigned char>(i * 7);
    decoder::request asked;
    asked.size = 12345;
    // A frame longer than the socket holds goes in several writes, from
    // another thread, while this one reads.
    std::thread sender([&] {
        EXPECT_TRUE(p.a.send(decoder::kind::identify, asked, { first[0] }));
        EXPECT_TRUE(p.a.send(decoder::kind::decoded, asked, { second[0] }, large.data(), large.size()));
        EXPECT_TRUE(p.a.send(decoder::kind::hello, decoder::hello {}));
    });
    decoder::frame one;
    ASSERT_TRUE(p.b.receive(one, 64));
    decoder::frame two;
    ASSERT_TRUE(p.b.receive(two, sizeof asked + large.size()));
    decoder::frame three;
    ASSERT_TRUE(p.b.receive(three, 64));
    sender.join();

    decoder::request got;
    EXPECT_EQ(one.what, decoder::kind::identify);
    ASSERT_TRUE(one.read(got));
    EXPECT_EQ(got.size, 12345u);
    EXPECT_EQ(two.what, decoder::kind::decoded);
    ASSERT_EQ(two.payload.size(), sizeof asked + large.size());
    EXPECT_TRUE(std::equal(large.begin(), large.end(), two.payload.begin() + sizeof asked));
    EXPECT_EQ(three.what, decoder::kind::hello);
    EXPECT_TRUE(three.fds.empty());

    // Each frame carries its own descriptor: the ends of two pipes.
    int const first_read = one.take_fd();
    int const second_read = two.take_fd();
    ASSERT_GE(first_read, 0);
    ASSERT_GE(second_read, 0);
    EXPECT_EQ(one.take_fd(), -1);
    EXPECT_EQ(fcntl(first_read, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    close(first[0]);
    close(second[0]);
    ASSERT_EQ(write(first[1], "first", 5), 5);
    ASSERT_EQ(write(second[1], "second", 6), 6);
    close(first[1]);
    close(second[1]);
    EXPECT_EQ(read_all(first_read), "first");
    EXPECT_EQ(read_all(second_read), "second");
    close(first_read);
    close(second_read);
}

// A channel that refuses descriptors ends its wait at the first frame that
// carries any, and none of them enters this process: the pipe sent has no
// reader left once the sender closed its own end.
TEST(decoder_channel, descriptors_where_they_are_refused_end_the_wait_and_are_never_kept)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    decoder::channel sender(ends[0]);
    decoder::channel refusing(ends[1], decoder::channel::descriptors::refused);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    ASSERT_TRUE(sender.send(decoder::kind::hello, decoder::hello {}));
    ASSERT_TRUE(sender.send(decoder::kind::decoded, decoder::hello {}, { pipe_ends[0], pipe_ends[0] }));
    close(pipe_ends[0]);

    decoder::frame first;
    ASSERT_TRUE(refusing.receive(first, 64));
    EXPECT_EQ(first.what, decoder::kind::hello);
    EXPECT_FALSE(refusing.sent_refused_descriptors());
    decoder::frame second;
    EXPECT_FALSE(refusing.receive(second, 64, clock_type::now() + std::chrono::seconds(30)));
    EXPECT_TRUE(refusing.sent_refused_descriptors());
    EXPECT_TRUE(second.fds.empty());
    pollfd writer { pipe_ends[1], POLLOUT, 0 };
    ASSERT_EQ(poll(&writer, 1, 0), 1);
    EXPECT_TRUE(writer.revents & POLLERR);
    close(pipe_ends[1]);
}

TEST(decoder_channel, a_wait_ends_at_its_deadline_at_a_peer_gone_or_at_a_frame_too_long)
{
    pair_of_channels p;
    decoder::frame f;
    auto const started = clock_type::now();
    EXPECT_FALSE(p.b.receive(f, 64, clock_type::now() + std::chrono::milliseconds(50)));
    EXPECT_GE(clock_type::now() - started, std::chrono::milliseconds(50));

    std::vector<unsigned char> const long_payload(1000, 1);
    ASSERT_TRUE(p.a.send(decoder::kind::decoded, long_payload.data(), long_payload.size()));
    EXPECT_FALSE(p.b.receive(f, 999));

    pair_of_channels q;
    q.a.close();
    EXPECT_FALSE(q.b.receive(f, 64, clock_type::now() + std::chrono::seconds(30)));
    EXPECT_FALSE(q.b.send(decoder::kind::hello, decoder::hello {}));

    // A send ends at its deadline where the peer takes nothing, and a peer
    // that takes its frame in time gets all of it.
    pair_of_channels r;
    std::vector<unsigned char> const two_mb(std::size_t(2) << 20, 7);
    auto const sent_at = clock_type::now();
    EXPECT_FALSE(r.a.send(decoder::kind::bytes, two_mb.data(), two_mb.size(), {}, nullptr, 0,
        clock_type::now() + std::chrono::milliseconds(50)));
    EXPECT_GE(clock_type::now() - sent_at, std::chrono::milliseconds(50));
    pair_of_channels s;
    std::thread taker([&] { EXPECT_TRUE(s.b.receive(f, two_mb.size())); });
    EXPECT_TRUE(s.a.send(decoder::kind::bytes, two_mb.data(), two_mb.size(), {}, nullptr, 0,
        clock_type::now() + std::chrono::seconds(60)));
    taker.join();
    EXPECT_EQ(f.payload, two_mb);
}

TEST(decoder_channel, side_descriptors_are_served_while_it_waits)
{
    pair_of_channels p;
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    std::string heard;
    std::vector<int> side { output[0] };
    std::thread talker([&] {
        ASSERT_EQ(write(output[1], "a message", 9), 9);
        close(output[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(p.a.send(decoder::kind::hello, decoder::hello {}));
    });
    decoder::frame f;
    bool const got = p.b.receive(f, 64, clock_type::now() + std::chrono::seconds(30), side, [&](int fd) {
        char buffer[64];
        ssize_t const n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            heard.append(buffer, std::size_t(n));
        } else {
            close(fd);
            side[0] = -1;
        }
    });
    talker.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(heard, "a message");
    EXPECT_EQ(side[0], -1);
}

TEST(decoder_channel, a_payload_costs_memory_only_as_its_bytes_arrive_and_only_once)
{
#if defined(TW_ADDRESS_SANITIZER)
    // The address sanitizer keeps a byte of its own for every eight of the
    // room a payload reserves.
    long const shadow_eighths = 1;
#else
    long const shadow_eighths = 0;
#endif
    pair_of_channels p;
    // A header that states 128 MB, then a few bytes, then nothing.
    uint32_t const header[2] = { uint32_t(decoder::kind::decoded), 128u << 20 };
    ASSERT_EQ(write(p.a.fd(), header, sizeof header), long(sizeof header));
    ASSERT_EQ(write(p.a.fd(), "pixels", 6), 6);
    tw_test::memory_peak peak;
    ASSERT_TRUE(peak.restart());
    decoder::frame f;
    EXPECT_FALSE(p.b.receive(f, 256u << 20, clock_type::now() + std::chrono::milliseconds(100)));
    EXPECT_LT(peak.growth_kb(), 4 * 1024 + shadow_eighths * (128 << 10) / 8);

    // A payload that arrives whole is held once, never also in a smaller
    // room it outgrew.
    pair_of_channels q;
    std::vector<unsigned char> const sent(std::size_t(48) << 20, 7);
    ASSERT_TRUE(peak.restart());
    std::thread sender([&] { EXPECT_TRUE(q.a.send(decoder::kind::decoded, sent.data(), sent.size())); });
    decoder::frame whole;
    EXPECT_TRUE(q.b.receive(whole, sent.size()));
    sender.join();
    EXPECT_EQ(whole.payload, sent);
    long const sent_kb = long(sent.size() / 1024);
    EXPECT_LT(peak.growth_kb(), sent_kb + 8 * 1024 + shadow_eighths * sent_kb / 8);
}

namespace {

// Each payload made where every byte held 0xAA before, as the stack a
// sender fills it on may.
template <typename T> std::vector<unsigned char> payload_bytes_over_stale_memory()
{
    alignas(T) unsigned char memory[sizeof(T)];
    std::memset(memory, 0xAA, sizeof memory);
    T* const made = new (memory) T;
    pair_of_channels p;
    EXPECT_TRUE(p.a.send(decoder::kind::hello, *made));
    decoder::frame f;
    EXPECT_TRUE(p.b.receive(f, sizeof(T)));
    made->~T();
    return f.payload;
}

} // namespace

TEST(decoder_channel, no_payload_carries_a_byte_its_sender_did_not_write)
{
    // Every field of these is set to a value other than 0xAA: a byte of
    // that value is padding that went out unwritten.
    for (std::vector<unsigned char> const& sent :
        { payload_bytes_over_stale_memory<decoder::hello>(), payload_bytes_over_stale_memory<decoder::started>(),
            payload_bytes_over_stale_memory<decoder::request>(), payload_bytes_over_stale_memory<decoder::identified>(),
            payload_bytes_over_stale_memory<decoder::decoded>() }) {
        EXPECT_FALSE(sent.empty());
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 0xAA), 0);
    }
}
