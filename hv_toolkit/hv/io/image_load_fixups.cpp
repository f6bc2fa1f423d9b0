#include "hv/io/image_load_fixups.h"

#include "hv/io/byte_order.h"
#include "hv/io/tiff_layout.h"

#include <png.h>

#include <cstdint>
#include <cstring>

namespace hv {

namespace {

constexpr uint64_t tiff_tag_exif_ifd = 0x8769;
constexpr uint64_t tiff_tag_icc_profile = 0x8773;
constexpr uint64_t tiff_tag_iptc = 0x83BB;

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

byte_patch tiff_entries_hidden_from_freeimage(QByteArray const& tiff)
{
    auto const* in = reinterpret_cast<unsigned char const*>(tiff.constData());
    uint64_t const size = uint64_t(tiff.size());
    tiff_directory const d = find_tiff_directory(in, size_t(size));
    if (!d.found)
        return {};
    bool const big_endian = d.big_endian;
    int const offset_bytes = d.offset_bytes();
    int const count_bytes = d.count_bytes();
    int const entry_bytes = d.entry_bytes();
    uint64_t const ifd = d.at;
    uint64_t const count = d.count;
    uint64_t const first = d.first_entry;

    bool has_profile = false;
    for (uint64_t i = 0; i < count; ++i)
        has_profile |= read_uint(in + first + i * entry_bytes, 2, big_endian) == tiff_tag_icc_profile;
    // The reader swaps the IPTC block of a file in the other byte order as
    // if it counted long words, where libtiff counts bytes: four times past
    // its end.
    auto const hidden = [&](uint64_t tag) {
        return (tag == tiff_tag_exif_ifd && has_profile) || (tag == tiff_tag_iptc && big_endian);
    };
    uint64_t hiding = 0;
    for (uint64_t i = 0; i < count; ++i)
        hiding += hidden(read_uint(in + first + i * entry_bytes, 2, big_endian)) ? 1 : 0;
    if (hiding == 0)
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
        if (hidden(read_uint(entry, 2, big_endian)))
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
