#pragma once
// The LibRaw half of the camera RAW import. FreeImage.h and libraw.h cannot
// share a translation unit (both define INT64), so the FreeImage plugin
// (raw_import.cpp) talks to LibRaw only through this header, which includes
// neither.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace hv {

// Load flags of the RAW plugin beyond FreeImage's RAW_* flags: the first set
// bit of each group wins (FBDD noise reduction; wavelet denoising threshold).
constexpr int RAW_FBDD_OFF = 0x10;
constexpr int RAW_FBDD_LIGHT = 0x20;
constexpr int RAW_FBDD_FULL = 0x40;
constexpr int RAW_DENOISE_100 = 0x80;
constexpr int RAW_DENOISE_150 = 0x100;
constexpr int RAW_DENOISE_180 = 0x200;

} // namespace hv

namespace hv::raw_import_detail {

// FreeImage's I/O callbacks and stream handle, without FreeImage's types.
struct stream_io {
    unsigned (*read)(void* buffer, unsigned size, unsigned count, void* handle);
    int (*seek)(void* handle, long offset, int origin);
    long (*tell)(void* handle);
    void* handle;
};

// A failure of the import, carrying the text that reaches FreeImage's
// message callback.
struct failure {
    const char* text;
};

// LibRaw parameters chosen by the plugin's load flags; negative values keep
// LibRaw's defaults.
struct decode_options {
    bool half_size = false;
    int fbdd_noiserd = -1;
    float threshold = -1.0f;
};

decode_options options_from_flags(int flags);

// An embedded preview as LibRaw hands it out; valid until the next
// make_preview or the end of the session.
struct preview {
    bool is_bitmap = false;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    int width = 0;
    int height = 0;
    int colors = 0;
    int bits = 0;
};

struct sensor_frame {
    const uint16_t* data = nullptr;
    int raw_width = 0;
    int raw_height = 0;
    int pitch_bytes = 0;
    int output_width = 0;
    int output_height = 0;
    int left_margin = 0;
    int top_margin = 0;
    int width = 0;
    int height = 0;
};

// One LibRaw processor, always on the heap (it is several hundred KB).
// Operations throw failure with the import's message texts.
class session {
public:
    session();
    ~session();
    session(session const&) = delete;
    session& operator=(session const&) = delete;

    // Open without parameters: the validation's test whether the stream
    // holds sensor data that LibRaw reads, not a picture that a TIFF directory
    // states with a camera's tags beside it.
    bool probe(stream_io const& io);
    // The denoise asked for is left out of frames too small for it.
    void open(stream_io const& io, decode_options const& options);

    // The picture processing makes of the frame: LibRaw stretches pixels
    // that are not square to the aspect the file states and turns a Fuji
    // sensor's frame. For a header alone: nothing is processed after it.
    void processed_size(int& width, int& height);

    // Whether the frame the file states, which unpacking reserves in full
    // however little of it the file holds, fits in memory and could be held
    // by a file of this size.
    bool frame_fits_file() const;

    // Demosaiced image with 8 or 16 bits per sample; gives its size.
    void process(int bits, int& width, int& height);
    void copy_processed(void* scan0, int stride, bool bgr);

    // Raw sensor values without demosaicing; only Bayer or one-colour sensors.
    sensor_frame unpack_sensor();
    bool has_filter_pattern() const;
    std::string bayer_pattern();

    const void* embedded_profile() const;
    unsigned embedded_profile_size() const;

    // False when the file has no usable preview (no message).
    bool unpack_preview();
    preview make_preview();

private:
    struct state;
    std::unique_ptr<state> d;
};

} // namespace hv::raw_import_detail
