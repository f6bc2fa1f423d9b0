#pragma once
// The messages between the program and its image decoder process: frames of
// a kind and a payload on a stream socket, each with the descriptors it
// carries, and the payloads both sides write and read.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace hv::decoder {

// The decoder announces this on start; a program meets only the decoder it
// was built with.
constexpr uint32_t protocol_version = 1;

// The most metadata, and the largest profile, a decoded picture brings.
constexpr std::size_t most_metadata_bytes = std::size_t(64) << 20;

enum class kind : uint32_t {
    // decoder -> program, once at start: hello
    hello = 1,
    // program -> decoder: a session (descriptors: its socket, the pipes of
    // its standard output and error)
    session,
    // program -> session: identify (descriptor: the file's bytes)
    identify,
    // session -> program: identified
    identified,
    // program -> session: decode (descriptor: a first block lent, unless
    // its size is 0)
    decode,
    // session -> program: lend, a block for pixels
    lend,
    // program -> session: lent (descriptor: the block's memory file, none
    // when there is no memory for it)
    lent,
    // session -> program: decoded, then the profile's and the metadata's
    // bytes
    decoded,
};

struct hello {
    uint32_t version = protocol_version;
};

struct identify {
    uint64_t size = 0;
    // The workers the decode may run on, as the program counts them.
    int32_t workers = 1;
};

struct identified {
    int32_t format = -1;
    // For a camera RAW file, the picture LibRaw reads it to hold.
    uint64_t raw_width = 0;
    uint64_t raw_height = 0;
};

struct decode {
    int32_t format = -1;
    // The picture the checks found stated, which bounds the decode.
    uint64_t width = 0;
    uint64_t height = 0;
    uint32_t bits = 0;
    uint64_t undefined_rows = 0;
    // A first block lent with the request (its descriptor), for the working
    // pixels of the stated picture; 0 for none.
    uint64_t lent_bytes = 0;
};

struct lend {
    uint64_t bytes = 0;
};

struct lent {
    uint64_t bytes = 0;
};

struct decoded {
    int32_t refusal = 0;
    uint32_t bits = 0;
    uint32_t bytes_per_pixel = 0;
    int32_t width = 0;
    int32_t height = 0;
    // Which of the blocks lent in this session holds the pixels, counted
    // from 0 in the order they were lent.
    uint32_t block = 0;
    uint32_t dots_per_meter_x = 0;
    uint32_t dots_per_meter_y = 0;
    uint32_t icc_length = 0;
    uint32_t metadata_length = 0;
};

struct frame {
    kind what = kind::hello;
    std::vector<unsigned char> payload;
    std::vector<int> fds;

    frame() = default;
    frame(frame const&) = delete;
    frame& operator=(frame const&) = delete;
    frame(frame&&) noexcept;
    frame& operator=(frame&&) noexcept;
    // Closes the descriptors no one took.
    ~frame();

    // The payload's leading struct; false when the payload is shorter.
    template <typename T> bool read(T& out) const;
    // Takes the first descriptor carried; -1 when none is left.
    int take_fd();
};

// One end of a stream socket, which it owns.
class channel {
public:
    explicit channel(int fd = -1);
    channel(channel const&) = delete;
    channel& operator=(channel const&) = delete;
    channel(channel&&) noexcept;
    channel& operator=(channel&&) noexcept;
    ~channel();

    int fd() const { return socket; }
    explicit operator bool() const { return socket >= 0; }
    void close();

    // One frame, whole or not at all; false when the peer has gone.
    bool send(kind what, void const* payload, std::size_t length, std::vector<int> const& fds = {},
        void const* tail = nullptr, std::size_t tail_length = 0);
    template <typename T> bool send(kind what, T const& payload, std::vector<int> const& fds = {})
    {
        return send(what, &payload, sizeof payload, fds);
    }

    // The next frame, waiting until the deadline (forever with
    // std::chrono::steady_clock::time_point::max()). While it waits, readable
    // descriptors among side_fds are handed to on_side. False when the peer
    // has gone, the deadline passed, or a frame is longer than longest.
    bool receive(frame& out, std::size_t longest,
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max(),
        std::vector<int> const& side_fds = {}, std::function<void(int fd)> const& on_side = {});

private:
    struct frame_header {
        uint32_t what = 0;
        uint32_t length = 0;
    };

    int socket = -1;
    // The frame under way: its header, then its payload.
    frame_header header;
    std::size_t header_got = 0;
    frame pending;
    std::size_t payload_got = 0;
};

template <typename T> bool frame::read(T& out) const
{
    if (payload.size() < sizeof out)
        return false;
    static_assert(std::is_trivially_copyable<T>::value, "payloads are plain structs");
    __builtin_memcpy(&out, payload.data(), sizeof out);
    return true;
}

} // namespace hv::decoder
