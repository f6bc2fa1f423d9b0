#include "hv/io/image_load_fixups.h"

#include "hv/io/byte_order.h"

#include <png.h>

#include <cstdint>
#include <cstring>

namespace hv {

namespace {

constexpr uint64_t tiff_tag_exif_ifd = 0x8769;
constexpr uint64_t tiff_tag_icc_profile = 0x8773;

struct memory_source {
    unsigned char const* data;
    size_t size;
    size_t position;
};

void read_from_memory(png_structp png, png_bytep out, size_t length)
{
    auto* source = static_cast<memory_source*>(png_get_io_ptr(png));
    if (length > source->size - source->position)
        png_error(png, "truncated");
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

// FreeImage has reported on the file already; a second voice would only
// repeat it.
void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) { }

} // namespace

tiff_stored_size read_tiff_stored_size(QByteArray const& tiff)
{
    auto const* in = reinterpret_cast<unsigned char const*>(tiff.constData());
    uint64_t const size = uint64_t(tiff.size());
    if (size < 8)
        return {};
    bool big_endian = false;
    if (in[0] == 'M' && in[1] == 'M')
        big_endian = true;
    else if (in[0] != 'I' || in[1] != 'I')
        return {};
    uint64_t const version = read_uint(in + 2, 2, big_endian);
    bool const big = version == 43;
    if ((!big && version != 42) || (big && size < 16))
        return {};
    int const offset_bytes = big ? 8 : 4;
    int const count_bytes = big ? 8 : 2;
    int const entry_bytes = big ? 20 : 12;

    uint64_t const ifd = read_uint(in + (big ? 8 : 4), offset_bytes, big_endian);
    if (ifd >= size || size - ifd < uint64_t(count_bytes))
        return {};
    uint64_t const count = read_uint(in + ifd, count_bytes, big_endian);
    uint64_t const first = ifd + count_bytes;
    if (count > (size - first) / entry_bytes)
        return {};

    // The first value of an entry of SHORT, LONG or LONG8 numbers, held in
    // the entry itself or at its offset.
    auto first_value = [&](unsigned char const* entry, uint64_t& value) {
        uint64_t const type = read_uint(entry + 2, 2, big_endian);
        int const bytes = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
        uint64_t const values = read_uint(entry + 4, count_bytes == 8 ? 8 : 4, big_endian);
        if (bytes == 0 || values == 0)
            return;
        unsigned char const* field = entry + 4 + (big ? 8 : 4);
        if (values > uint64_t(offset_bytes / bytes)) {
            uint64_t const at = read_uint(field, offset_bytes, big_endian);
            if (at >= size || size - at < uint64_t(bytes))
                return;
            field = in + at;
        }
        value = read_uint(field, bytes, big_endian);
    };

    // libtiff takes the first of repeated tags and ignores the others.
    tiff_stored_size stored;
    uint64_t samples = 1;
    uint64_t bits = 1;
    bool seen[5] = {};
    for (uint64_t i = 0; i < count; ++i) {
        unsigned char const* entry = in + first + i * entry_bytes;
        uint64_t const tag = read_uint(entry, 2, big_endian);
        uint64_t* const targets[] = { &stored.width, &stored.height, &bits, &samples, &stored.compression };
        int const which = tag == 256 ? 0 : tag == 257 ? 1 : tag == 258 ? 2 : tag == 277 ? 3 : tag == 259 ? 4 : -1;
        if (which < 0 || seen[which])
            continue;
        seen[which] = true;
        first_value(entry, *targets[which]);
    }
    // Both are 16-bit numbers in a sound file; larger ones only need to read
    // as too large.
    stored.bits_per_pixel = samples > 0xFFFF || bits > 0xFFFF ? UINT64_MAX : samples * bits;
    return stored;
}

byte_patch hidden_tiff_exif_directory(QByteArray const& tiff)
{
    auto const* in = reinterpret_cast<unsigned char const*>(tiff.constData());
    uint64_t const size = uint64_t(tiff.size());
    if (size < 8)
        return {};
    bool big_endian = false;
    if (in[0] == 'M' && in[1] == 'M')
        big_endian = true;
    else if (in[0] != 'I' || in[1] != 'I')
        return {};

    // Classic TIFF (42) or BigTIFF (43, 8-byte offsets and counts).
    uint64_t const version = read_uint(in + 2, 2, big_endian);
    bool const big = version == 43;
    if (!big && version != 42)
        return {};
    if (big && (size < 16 || read_uint(in + 4, 2, big_endian) != 8 || read_uint(in + 6, 2, big_endian) != 0))
        return {};
    int const offset_bytes = big ? 8 : 4;
    int const count_bytes = big ? 8 : 2;
    int const entry_bytes = big ? 20 : 12;

    uint64_t const ifd = read_uint(in + (big ? 8 : 4), offset_bytes, big_endian);
    if (ifd >= size || size - ifd < uint64_t(count_bytes))
        return {};
    uint64_t const count = read_uint(in + ifd, count_bytes, big_endian);
    uint64_t const first = ifd + count_bytes;
    if (count > (size - first) / entry_bytes)
        return {};

    bool has_profile = false;
    bool has_exif = false;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t const tag = read_uint(in + first + i * entry_bytes, 2, big_endian);
        has_profile |= tag == tiff_tag_icc_profile;
        has_exif |= tag == tiff_tag_exif_ifd;
    }
    if (!has_profile || !has_exif)
        return {};

    // The directory shrinks where it stands: the remaining entries close up,
    // the next-directory offset follows them and the freed tail is zeroed.
    // The patch covers the directory up to its old end, which is at least as
    // far as the moved offset's new end, since one entry went.
    uint64_t const old_end = first + count * entry_bytes;
    byte_patch patch;
    patch.offset = std::size_t(ifd);
    patch.bytes.assign(in + ifd, in + old_end);
    unsigned char* const out = patch.bytes.data() + (first - ifd);
    uint64_t kept = 0;
    for (uint64_t i = 0; i < count; ++i) {
        unsigned char const* entry = out + i * entry_bytes;
        if (read_uint(entry, 2, big_endian) == tiff_tag_exif_ifd)
            continue;
        std::memmove(out + kept * entry_bytes, entry, size_t(entry_bytes));
        ++kept;
    }
    uint64_t const next
        = size - old_end >= uint64_t(offset_bytes) ? read_uint(in + old_end, offset_bytes, big_endian) : 0;
    std::memset(out + kept * entry_bytes, 0, size_t((count - kept) * entry_bytes));
    write_uint(patch.bytes.data(), count_bytes, kept, big_endian);
    write_uint(out + kept * entry_bytes, offset_bytes, next, big_endian);
    return patch;
}

std::vector<unsigned char> png_icc_profile(QByteArray const& file)
{
    memory_source source { reinterpret_cast<unsigned char const*>(file.constData()), size_t(file.size()), 0 };
    if (source.size < 8 || png_sig_cmp(source.data, 0, 8) != 0)
        return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return {};
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, &source, read_from_memory);
    // Text chunks, which libpng would inflate up to 8 MB each, are skipped
    // unread: the profile is all this reading is for.
    static png_byte const text_chunks[] = "tEXt\0zTXt\0iTXt";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, text_chunks, 3);
    png_read_info(png, info);

    png_charp name = nullptr;
    int compression = 0;
    png_bytep data = nullptr;
    png_uint_32 length = 0;
    std::vector<unsigned char> profile;
    if (png_get_iCCP(png, info, &name, &compression, &data, &length) && data && length > 0)
        profile.assign(data, data + length);
    png_destroy_read_struct(&png, &info, nullptr);
    return profile;
}

} // namespace hv
