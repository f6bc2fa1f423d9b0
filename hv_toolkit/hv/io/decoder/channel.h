#pragma once
// The messages between the program and its image decoder: frames of a kind
// and a payload on a stream socket, each with the descriptors it carries, and
// the payloads both sides write and read.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

namespace hv::decoder {

// The server announces this on start; a program meets only the decoder it
// was built with.
constexpr uint32_t protocol_version = 5;

// What a session's answer may hold the program to beyond the pixels of the
// picture it states, all at once: the answer's profile and metadata, the
// copy of the profile the program takes out of it, and the tags it lays
// from the metadata.
constexpr std::size_t most_answer_bytes = std::size_t(64) << 20;

// What the program holds of an answer's profile, metadata and spans of rows
// in the file before it lays a tag: the answer's bytes and its own copy of
// the profile.
constexpr uint64_t answer_bytes_held(uint64_t icc_length, uint64_t metadata_length, uint64_t spans_length = 0)
{
    return 2 * icc_length + metadata_length + spans_length;
}

enum class kind : uint32_t {
    // server -> program, once at start: hello
    hello = 1,
    // program -> server: a session, for one file (descriptors: its socket,
    // the pipes of its standard output and error); the server hands them on
    // to a session process the same way
    session,
    // server -> program: started (descriptor: the session process, as a
    // descriptor that names no other)
    started,
    // program -> session, in this order: the file's bytes, those of a file
    // under 2 MB after the request, else their size alone, which the
    // session makes room for; a request to identify them, at most once
    // (descriptor: the socket the answer comes on); a request to decode them
    bytes,
    identify,
    decode,
    // session -> program: where the bytes of a file of 2 MB or more go,
    // which the program writes them into; the answers
    room,
    identified,
    decoded,
};

// Every payload is a plain struct whose bytes are all its fields': no
// padding, so that no byte of the sender's memory travels unwritten.
struct hello {
    uint32_t version = protocol_version;
    uint32_t reserved = 0;
    // A word in the server's memory and its value, which the program reads
    // across the wall as it will read each picture's pixels.
    uint64_t token_address = 0;
    uint64_t token = 0;
};

// What the program asks of the server with a session.
struct session_wanted {
    // The memory the next session prepares while it waits, for the file's
    // bytes and its pixels: the program's guess, those of the last picture
    // it decoded (a file the program reads is at most 2 GB), within what a
    // session may hold while it waits.
    uint32_t file_bytes = 0;
    uint32_t reserved = 0;
    uint64_t pixel_bytes = 0;
};

struct started {
    int32_t pid = 0;
    uint32_t reserved = 0;
};

// What a session is asked: to take the bytes (their size, the workers and
// the pixels the program expects), to identify them, or to decode them.
struct request {
    uint64_t size = 0;
    // The workers the session may run on, as the program counts them.
    int32_t workers = 1;
    int32_t format = -1;
    // The picture the checks found stated, which bounds the decode.
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t undefined_rows = 0;
    uint32_t bits = 0;
    // The bits of each sample its header states; 0 where the checks did not
    // read them.
    uint32_t sample_bits = 0;
    // The bytes the readers take in, which bound the decode's time: all of
    // them unless the checks found fewer.
    uint64_t read_bytes = UINT64_MAX;
    // The working pixels the program expects of the picture, which the
    // session puts in place: with the bytes, while the file is identified
    // and checked; with the decode, before it.
    uint64_t expected_pixel_bytes = 0;
};

struct identified {
    int32_t format = -1;
    uint32_t reserved = 0;
    // For a camera RAW file, the picture LibRaw reads it to hold.
    uint64_t raw_width = 0;
    uint64_t raw_height = 0;
};

// Memory of a session's own, which the program writes a big file's bytes
// into before it asks for anything else; an address of 0 when the session
// has no memory for them.
struct room {
    uint64_t address = 0;
    uint64_t size = 0;
};

struct decoded {
    int32_t refusal = 0;
    uint32_t bits = 0;
    uint32_t bytes_per_pixel = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t pitch = 0;
    // Where the rows lie in the session's memory, one after the other from
    // the top; the program reads them from there. 0 where they lie in the
    // file's bytes instead, as the spans after the profile and metadata say.
    uint64_t pixels_address = 0;
    uint32_t icc_length = 0;
    uint32_t metadata_length = 0;
    // Spans of rows that lie in the file as 16-bit R, G, B words (listed
    // after the profile and metadata as rows_in_file::span of
    // hv/io/tiff_decode.h), in the other byte order than the machine's where
    // swapped is 1.
    uint32_t spans = 0;
    uint32_t swapped = 0;
};


template <typename T>
constexpr bool is_payload = std::is_trivially_copyable<T>::value&& std::has_unique_object_representations<T>::value;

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
    // Whether the peer may hand over descriptors: a session has none to
    // hand the program, and whatever it sends would fill the program's
    // table.
    enum class descriptors { taken, refused };

    explicit channel(int fd = -1, descriptors carried = descriptors::taken);
    channel(channel const&) = delete;
    channel& operator=(channel const&) = delete;
    channel(channel&&) noexcept;
    channel& operator=(channel&&) noexcept;
    ~channel();

    int fd() const { return socket; }
    explicit operator bool() const { return socket >= 0; }
    void close();

    // One frame, whole or not at all; false when the peer has gone, or has
    // not taken it all by the deadline (never, by default).
    bool send(kind what, void const* payload, std::size_t length, std::vector<int> const& fds = {},
        void const* tail = nullptr, std::size_t tail_length = 0,
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());
    // A payload struct, and after it the tail's bytes.
    template <typename T>
    bool send(kind what, T const& payload, std::vector<int> const& fds = {}, void const* tail = nullptr,
        std::size_t tail_length = 0,
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max())
    {
        static_assert(is_payload<T>, "payloads are plain structs without padding");
        return send(what, &payload, sizeof payload, fds, tail, tail_length, deadline);
    }

    // The next frame, waiting until the deadline (forever with
    // std::chrono::steady_clock::time_point::max()). While it waits, readable
    // descriptors among side_fds are handed to on_side. False when the peer
    // has gone, the deadline passed, a frame is longer than longest, or
    // descriptors came where they are refused (none of them is kept). A
    // frame's payload takes memory as its bytes arrive, a step of 1 MB ahead
    // of them at most, and is never copied on its way in.
    bool receive(frame& out, std::size_t longest,
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max(),
        std::vector<int> const& side_fds = {}, std::function<void(int fd)> const& on_side = {});

    // Whether the peer sent descriptors where they are refused, which ended
    // the wait.
    bool sent_refused_descriptors() const { return refused_sent; }

private:
    struct frame_header {
        uint32_t what = 0;
        uint32_t length = 0;
    };

    int socket = -1;
    bool takes_descriptors = true;
    bool refused_sent = false;
    // The frame under way: its header, then its payload.
    frame_header header;
    std::size_t header_got = 0;
    frame pending;
    std::size_t payload_got = 0;
};

template <typename T> bool frame::read(T& out) const
{
    static_assert(is_payload<T>, "payloads are plain structs without padding");
    if (payload.size() < sizeof out)
        return false;
    __builtin_memcpy(&out, payload.data(), sizeof out);
    return true;
}

} // namespace hv::decoder
