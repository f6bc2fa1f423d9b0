#include "hv/io/raw_import_libraw.h"

#include "hv/io/image_load.h"
#include "hv/io/raw_import_stream.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace hv::raw_import_detail {

LibRaw_freeimage_datastream::LibRaw_freeimage_datastream(stream_io const& io)
    : io(io)
{
    long start = io.tell(io.handle);
    io.seek(io.handle, 0, SEEK_END);
    end = io.tell(io.handle);
    stream_size = end - start;
    io.seek(io.handle, start, SEEK_SET);
}

int LibRaw_freeimage_datastream::valid() { return io.read && io.handle ? 1 : 0; }

int LibRaw_freeimage_datastream::read(void* buffer, size_t size, size_t count)
{
    if (size > UINT_MAX || count > UINT_MAX)
        return 0;
    return static_cast<int>(io.read(buffer, static_cast<unsigned>(size), static_cast<unsigned>(count), io.handle));
}

int LibRaw_freeimage_datastream::seek(INT64 offset, int origin)
{
    return io.seek(io.handle, static_cast<long>(offset), origin);
}

INT64 LibRaw_freeimage_datastream::tell() { return io.tell(io.handle); }

INT64 LibRaw_freeimage_datastream::size() { return stream_size; }

int LibRaw_freeimage_datastream::get_char()
{
    unsigned char c = 0;
    return io.read(&c, 1, 1, io.handle) == 1 ? c : -1;
}

char* LibRaw_freeimage_datastream::gets(char* buffer, int n)
{
    if (n <= 0)
        return nullptr;
    std::memset(buffer, 0, static_cast<size_t>(n));
    int count = 0;
    while (count < n - 1) {
        char c = 0;
        if (io.read(&c, 1, 1, io.handle) != 1)
            break;
        buffer[count++] = c;
        if (c == '\n')
            break;
    }
    return count > 0 ? buffer : nullptr;
}

int LibRaw_freeimage_datastream::scanf_one(const char* format, void* value)
{
    constexpr int max_token = 64;
    char token[max_token + 1] = {};
    int length = 0;
    for (;;) {
        char c = 0;
        if (io.read(&c, 1, 1, io.handle) != 1) {
            if (length == 0)
                return 0;
            break;
        }
        bool separator = c == '\0' || c == '\n' || c == ' ' || c == '\t';
        if (separator && length == 0)
            continue;
        if (separator)
            break;
        token[length++] = c;
        if (length == max_token)
            break;
    }
    return std::sscanf(token, format, value);
}

int LibRaw_freeimage_datastream::eof() { return io.tell(io.handle) >= end ? 1 : 0; }

void* LibRaw_freeimage_datastream::make_jas_stream() { return nullptr; }

namespace {

// Codings a TIFF reader decodes as a picture: none, LZW, Deflate (both
// numbers) and PackBits. The makers' own codings of sensor data have numbers
// of their own.
bool picture_coding(int compression)
{
    return compression == 1 || compression == 5 || compression == 8 || compression == 32773 || compression == 32946;
}

// Grey (black is zero) and RGB. White is zero is left out: LibRaw reads a
// missing interpretation as 0 too, and makers leave it out of directories of
// sensor data.
bool picture_interpretation(int photometric) { return photometric == 1 || photometric == 2; }

// LibRaw's wavelet denoise works at scales up to 16 samples and reads 32
// samples along every row and column of the frame it denoises (for a colour
// filter array, half the sensor's sides): on a smaller frame it reads beyond
// the row or column, into memory it never wrote.
bool wavelet_denoise_fits(libraw_image_sizes_t const& sizes)
{
    constexpr int widest_reach = 32;
    return sizes.iwidth >= widest_reach && sizes.iheight >= widest_reach;
}

// LibRaw reads what the file is from where the stream stands.
void open_stream(LibRaw& processor, LibRaw_freeimage_datastream& stream)
{
    if (processor.open_datastream(&stream) != LIBRAW_SUCCESS)
        throw failure { "LibRaw : failed to open input stream (unknown format)" };
}

// LibRaw with a look at the TIFF directories it parsed, which it keeps to
// itself and its subclasses.
class libraw_processor : public LibRaw {
public:
    // Whether the data LibRaw would decode is a picture that its TIFF
    // directory states, grey or RGB in a coding TIFF readers decode, rather
    // than sensor data: a colour filter array or linear raw directory, a
    // maker's coding, or data where no directory's strips or tiles start.
    // The sides are left aside: LibRaw takes a known camera's sensor size
    // from its tables, whatever the directory holds.
    bool decodes_stated_picture() const
    {
        INT64 const data_offset = libraw_internal_data.unpacker_data.data_offset;
        unsigned const count = std::min<unsigned>(libraw_internal_data.identify_data.tiff_nifds, LIBRAW_IFD_MAXCOUNT);
        for (unsigned i = 0; i < count; ++i) {
            tiff_ifd_t const& directory = tiff_ifd[i];
            if (directory.offset > 0 && directory.offset == data_offset)
                return picture_interpretation(directory.phint) && picture_coding(directory.comp);
        }
        return false;
    }
};

} // namespace

decode_options options_from_flags(int flags)
{
    // 4 is FreeImage's RAW_HALFSIZE.
    decode_options options;
    options.half_size = (flags & 4) != 0;
    if (flags & RAW_FBDD_OFF)
        options.fbdd_noiserd = 0;
    else if (flags & RAW_FBDD_LIGHT)
        options.fbdd_noiserd = 1;
    else if (flags & RAW_FBDD_FULL)
        options.fbdd_noiserd = 2;
    if (flags & RAW_DENOISE_100)
        options.threshold = 100.0f;
    else if (flags & RAW_DENOISE_150)
        options.threshold = 150.0f;
    else if (flags & RAW_DENOISE_180)
        options.threshold = 180.0f;
    return options;
}

struct session::state {
    libraw_processor* processor = nullptr;
    std::unique_ptr<LibRaw_freeimage_datastream> stream;
    libraw_processed_image_t* thumb = nullptr;

    void release_thumb()
    {
        if (thumb)
            LibRaw::dcraw_clear_mem(thumb);
        thumb = nullptr;
    }
};

session::session()
    : d(new state)
{
    d->processor = new (std::nothrow) libraw_processor;
    if (!d->processor)
        throw std::bad_alloc();
}

session::~session()
{
    d->release_thumb();
    d->processor->recycle();
    delete d->processor;
}

bool session::probe(stream_io const& io)
{
    d->stream = std::make_unique<LibRaw_freeimage_datastream>(io);
    return d->processor->open_datastream(d->stream.get()) == LIBRAW_SUCCESS && !d->processor->decodes_stated_picture();
}

void session::open(stream_io const& io, decode_options const& options)
{
    libraw_output_params_t& params = d->processor->imgdata.params;
    params.shot_select = 0;
    params.use_camera_wb = 1;
    params.use_camera_matrix = 1;
    params.half_size = options.half_size ? 1 : 0;
    // Pixels stay as the sensor stored them, as with every other FreeImage
    // decoder: the loader turns images by their EXIF orientation, and a turn
    // here as well would rotate portrait photographs twice.
    params.user_flip = 0;
    if (options.fbdd_noiserd >= 0)
        params.fbdd_noiserd = options.fbdd_noiserd;
    if (options.threshold >= 0.0f)
        params.threshold = options.threshold;

    long const start = io.tell(io.handle);
    d->stream = std::make_unique<LibRaw_freeimage_datastream>(io);
    open_stream(*d->processor, *d->stream);
    // Without the denoise the file is opened again, from its start: LibRaw
    // drops an odd last row and column only for the half-size frame the
    // denoise works on.
    if (params.threshold != 0.0f && !wavelet_denoise_fits(d->processor->imgdata.sizes)) {
        params.threshold = 0.0f;
        d->stream->seek(start, SEEK_SET);
        open_stream(*d->processor, *d->stream);
    }
}

bool session::frame_fits_file() const
{
    libraw_image_sizes_t const& sizes = d->processor->imgdata.sizes;
    // Unpacking reserves the larger of the sensor's and the image's sides,
    // eight rows more, and up to four 16-bit samples a pixel.
    uint64_t const width = std::max(sizes.raw_width, sizes.width);
    uint64_t const height = uint64_t(std::max(sizes.raw_height, sizes.height)) + 8;
    // The densest coding LibRaw reads, deflate in DNG, stands for at most
    // 1032 samples with a byte.
    constexpr uint64_t samples_per_byte = 1032;
    uint64_t const file_bytes = d->stream ? uint64_t(std::max<INT64>(d->stream->size(), 0)) : 0;
    return stated_size_fits(width, height, 64) && width * height <= file_bytes * samples_per_byte;
}

void session::processed_size(int& width, int& height)
{
    d->processor->adjust_sizes_info_only();
    width = d->processor->imgdata.sizes.iwidth;
    height = d->processor->imgdata.sizes.iheight;
}

void session::process(int bits, int& width, int& height)
{
    libraw_output_params_t& params = d->processor->imgdata.params;
    params.output_bps = bits;
    if (bits == 16) {
        params.gamm[0] = 1.0;
        params.gamm[1] = 1.0;
    } else {
        params.gamm[0] = 1 / 2.222;
        params.gamm[1] = 4.5;
    }
    params.no_auto_bright = 1;
    params.use_auto_wb = 1;
    params.user_qual = 3;

    if (d->processor->unpack() != LIBRAW_SUCCESS)
        throw failure { "LibRaw : failed to unpack data" };
    if (d->processor->dcraw_process() != LIBRAW_SUCCESS)
        throw failure { "LibRaw : failed to process data" };

    int colors = 0, bps = 0;
    d->processor->get_mem_image_format(&width, &height, &colors, &bps);
    if (colors != 3)
        throw failure { "LibRaw : only 3-color images supported" };
}

void session::copy_processed(void* scan0, int stride, bool bgr)
{
    if (d->processor->copy_mem_image(scan0, stride, bgr ? 1 : 0) != LIBRAW_SUCCESS)
        throw failure { "LibRaw : failed to copy data into dib" };
}

sensor_frame session::unpack_sensor()
{
    if (d->processor->unpack() != LIBRAW_SUCCESS)
        throw failure { "LibRaw : failed to unpack data" };
    libraw_data_t const& data = d->processor->imgdata;
    if (!data.idata.filters && data.idata.colors != 1)
        throw failure { "LibRaw : only Bayer-pattern RAW files are supported" };

    sensor_frame frame;
    frame.data = data.rawdata.raw_image;
    frame.raw_width = data.sizes.raw_width;
    frame.raw_height = data.sizes.raw_height;
    frame.pitch_bytes = data.sizes.raw_pitch;
    frame.output_width = data.sizes.iwidth;
    frame.output_height = data.sizes.iheight;
    frame.left_margin = data.sizes.left_margin;
    frame.top_margin = data.sizes.top_margin;
    frame.width = data.sizes.width;
    frame.height = data.sizes.height;
    return frame;
}

bool session::has_filter_pattern() const { return d->processor->imgdata.idata.filters != 0; }

std::string session::bayer_pattern()
{
    char* cdesc = d->processor->imgdata.idata.cdesc;
    if (cdesc[3] == '\0')
        cdesc[3] = 'G';
    std::string pattern(16, ' ');
    for (int i = 0; i < 16; ++i) {
        int color = d->processor->fcol(i >> 1, i & 1);
        pattern[static_cast<size_t>(i)] = color >= 0 && color < 4 ? cdesc[color] : '?';
    }
    return pattern;
}

const void* session::embedded_profile() const { return d->processor->imgdata.color.profile; }

unsigned session::embedded_profile_size() const { return d->processor->imgdata.color.profile_length; }

bool session::unpack_preview() { return d->processor->unpack_thumb() == LIBRAW_SUCCESS; }

preview session::make_preview()
{
    d->release_thumb();
    d->thumb = d->processor->dcraw_make_mem_thumb();
    if (!d->thumb)
        throw failure { "LibRaw : failed to run dcraw_make_mem_thumb" };
    preview result;
    result.is_bitmap = d->thumb->type == LIBRAW_IMAGE_BITMAP;
    result.data = d->thumb->data;
    result.size = d->thumb->data_size;
    result.width = d->thumb->width;
    result.height = d->thumb->height;
    result.colors = d->thumb->colors;
    result.bits = d->thumb->bits;
    return result;
}

} // namespace hv::raw_import_detail
