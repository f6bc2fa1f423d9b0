#include "hv/io/image_load.h"

#include "hv/core/assert.h"
#include "hv/core/large_blocks.h"
#include "hv/core/qstring_stream.h"
#include "hv/image/image_threaded_process.h"
#include "hv/image/image_unified.h"
#include "hv/io/byte_order.h"
#include "hv/io/decoder/program_side.h"
#include "hv/io/exif_block.h"
#include "hv/io/exiftool.h"
#include "hv/io/freeimage_file_extensions.h"
#include "hv/io/gif_blocks.h"
#include "hv/io/icc_profile_check.h"
#include "hv/io/image_file_check.h"
#include "hv/io/jpeg_layout.h"
#include "hv/io/monitor_profile_helper.h"
#include "hv/io/png_chunks.h"
#include "hv/io/raw_import.h"
#include "hv/io/regular_file.h"
#include "hv/io/tiff_layout.h"

#include <FreeImage.h>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hv {

namespace {

// Orientation texts as ExifTool prints them, searched in this order: the
// mirrored texts contain "Mirror horizontal", so it comes last. Each with
// its EXIF value and the code of correct_orientation, where a clockwise turn
// is 8 (none for the picture as stored).
struct orientation_name {
    char const* text;
    unsigned exif;
    int code;
};
const orientation_name orientation_texts[] = {
    { "Rotate 180", 3, 3 },
    { "Mirror vertical", 4, 4 },
    { "Mirror horizontal and rotate 270 CW", 5, 5 },
    { "Rotate 270 CW", 8, 6 },
    { "Mirror horizontal and rotate 90 CW", 7, 7 },
    { "Rotate 90 CW", 6, 8 },
    { "Mirror horizontal", 2, 2 },
    { "Horizontal (normal)", 1, 0 },
};

int orientation_code(QString const& value)
{
    for (orientation_name const& o : orientation_texts)
        if (value.contains(QLatin1String(o.text), Qt::CaseSensitive))
            return o.code;
    return 0;
}

// An EXIF orientation value (1 to 8) as ExifTool prints it; empty for any
// other.
QString orientation_text(unsigned value)
{
    for (orientation_name const& o : orientation_texts)
        if (o.exif == value)
            return QString::fromLatin1(o.text);
    return QString();
}

// The orientation FreeImage's reader found in the file's EXIF, 0 for none.
unsigned freeimage_orientation(FIBITMAP* bitmap)
{
    FITAG* tag = nullptr;
    if (!bitmap || !FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &tag) || !tag
        || FreeImage_GetTagType(tag) != FIDT_SHORT || FreeImage_GetTagCount(tag) != 1)
        return 0;
    return *static_cast<uint16_t const*>(FreeImage_GetTagValue(tag));
}

// The orientation in a PNG's eXIf chunk (EXIF without its JPEG header),
// which FreeImage's reader does not read: the first directory's entry, read
// within the chunk. Chunks are looked at up to the image data, before which
// the chunk belongs; 0 where there is none.
unsigned png_exif_orientation(unsigned char const* data, std::size_t size)
{
    for (std::size_t at = 8; at + 12 <= size;) {
        uint64_t const length = read_uint(data + at, 4, true);
        if (length > size - at - 12 || std::memcmp(data + at + 4, "IDAT", 4) == 0)
            return 0;
        unsigned char const* const exif = data + at + 8;
        at += 12 + std::size_t(length);
        if (std::memcmp(exif - 4, "eXIf", 4) != 0)
            continue;
        if (length < 8 || (std::memcmp(exif, "MM\0*", 4) != 0 && std::memcmp(exif, "II*\0", 4) != 0))
            return 0;
        bool const big = exif[0] == 'M';
        uint64_t const directory = read_uint(exif + 4, 4, big);
        if (directory > length - 2)
            return 0;
        uint64_t const entries = read_uint(exif + directory, 2, big);
        for (uint64_t i = 0; i < entries && directory + 2 + 12 * (i + 1) <= length; ++i) {
            unsigned char const* const entry = exif + directory + 2 + 12 * i;
            if (read_uint(entry, 2, big) == 0x0112)
                return read_uint(entry + 2, 2, big) == 3 && read_uint(entry + 4, 4, big) == 1
                    ? unsigned(read_uint(entry + 8, 2, big))
                    : 0;
        }
        return 0;
    }
    return 0;
}

// Lays an orientation on the bitmap as FreeImage's readers of EXIF do.
void set_freeimage_orientation(FIBITMAP* bitmap, unsigned value)
{
    FITAG* const tag = FreeImage_CreateTag();
    if (!tag)
        return;
    uint16_t const short_value = uint16_t(value);
    FreeImage_SetTagKey(tag, "Orientation");
    FreeImage_SetTagID(tag, 0x0112);
    FreeImage_SetTagType(tag, FIDT_SHORT);
    FreeImage_SetTagCount(tag, 1);
    FreeImage_SetTagLength(tag, 2);
    FreeImage_SetTagValue(tag, &short_value);
    FreeImage_SetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", tag);
    FreeImage_DeleteTag(tag);
}

// The resolution the tags state, after a quarter turn of the picture: each
// side's is the other's. A value the file does not state stays unstated.
void exchange_resolution(exif_tag_map& tags)
{
    auto x = tags.extract(QStringLiteral("XResolution"));
    auto y = tags.extract(QStringLiteral("YResolution"));
    if (x) {
        x.key() = QStringLiteral("YResolution");
        tags.insert(std::move(x));
    }
    if (y) {
        y.key() = QStringLiteral("XResolution");
        tags.insert(std::move(y));
    }
}

// The EXIF block FreeImage's reader kept, which its JPEG and WebP writers
// write as it is, made to describe the picture turned upright: else a file
// saved while ExifTool gives no answer would state the old orientation of
// pixels that no longer have it, and carry the thumbnail as the file stood.
// A block that cannot be read so is not kept: it may state anything.
void turn_exif_block(FIBITMAP* bitmap, bool quarter_turn)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", &tag) || !tag)
        return;
    auto const* const kept = static_cast<unsigned char const*>(FreeImage_GetTagValue(tag));
    std::vector<unsigned char> block;
    if (kept)
        block.assign(kept, kept + FreeImage_GetTagLength(tag));
    if (kept && make_exif_block_upright(block.data(), block.size(), quarter_turn))
        FreeImage_SetTagValue(tag, block.data());
    else
        FreeImage_SetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", nullptr);
}

// The profile named by the EXIF colour-space tags; the line was opened by
// the caller and ends here.
cmsHPROFILE profile_from_exif(exif_tag_map const& tags)
{
    auto colour_space = tags.find(QStringLiteral("ColorSpace"));
    if (colour_space == tags.end()) {
        std::cout << "EXIF profile detection failed or not available. Assuming sRGB" << std::endl;
        return cmsCreate_sRGBProfile();
    }
    auto interop = tags.find(QStringLiteral("InteropIndex"));
    if (colour_space->second == QLatin1String("Uncalibrated") && interop != tags.end()
        && interop->second.left(3) == QLatin1String("R03")) {
        std::cout << "AdobeRGB profile detected" << std::endl;
        QFile resource(QStringLiteral(":/data/icc/AdobeRGB1998.icc"));
        if (!resource.open(QIODevice::ReadOnly)) {
            std::cout << "Couldn't load embedded AdobeRGB profile!" << std::endl;
            assert_check(false, __FILE__, __LINE__, __PRETTY_FUNCTION__, "false");
        }
        QByteArray bytes = resource.readAll();
        return cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    }
    if (colour_space->second == QLatin1String("sRGB")) {
        std::cout << "sRGB profile detected" << std::endl;
        return cmsCreate_sRGBProfile();
    }
    std::cout << "Can't figure out color profile via EXIF! Assuming sRGB" << std::endl;
    return cmsCreate_sRGBProfile();
}

// Whether a store holds a decoded image; each kind of store says so its own
// way.
template <typename Impl> bool holds_pixels(Impl const& store)
{
    if constexpr (std::is_same<Impl, image_freeimage>::value)
        return static_cast<bool>(store);
    else if constexpr (std::is_same<Impl, image_crossbreed>::value)
        return !store.isNull();
    else
        return store.count > 0;
}

std::atomic<uint64_t> largest_bytes { 0 };

// A file's bytes in memory kept for reuse, followed by a zero byte as a
// QByteArray's are; view() reads them in place.
class file_bytes {
public:
    file_bytes() = default;
    file_bytes(file_bytes const&) = delete;
    file_bytes& operator=(file_bytes const&) = delete;
    ~file_bytes() { large_blocks::release(block, capacity); }

    // Room for size bytes; null when there is none to be had.
    char* allocate(std::size_t size)
    {
        block = static_cast<char*>(large_blocks::acquire(size + 1));
        capacity = block ? size + 1 : 0;
        return block;
    }
    void set_size(std::size_t size)
    {
        used = size;
        block[used] = '\0';
    }
    QByteArray view() const { return QByteArray::fromRawData(block, int(used)); }

private:
    char* block = nullptr;
    std::size_t capacity = 0;
    std::size_t used = 0;
};

// The whole of a regular file, read through a descriptor opened without
// waiting (a FIFO would block) and no further than the size it had when
// opened (a device can run on without end).
image_refusal read_regular_file(QString const& path, file_bytes& out)
{
    int const fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return image_refusal::unreadable;
    struct stat info;
    image_refusal refusal = image_refusal::none;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        refusal = image_refusal::unreadable;
    else if (info.st_size == 0)
        refusal = image_refusal::empty;
    else if (info.st_size > INT_MAX)
        refusal = image_refusal::too_large;
    if (refusal == image_refusal::none) {
        char* const data = out.allocate(std::size_t(info.st_size));
        if (!data) {
            ::close(fd);
            return image_refusal::too_large;
        }
        std::size_t const got = read_in_stretches(fd, data, std::size_t(info.st_size));
        out.set_size(got);
        if (got == 0)
            refusal = image_refusal::empty;
    }
    ::close(fd);
    return refusal;
}

// The kinds of a file's metadata the bitmap holds, which FreeImage's writers
// write again, named as a list ("EXIF and comments"); empty for none or no
// bitmap.
std::string metadata_kinds(FIBITMAP* bitmap)
{
    std::vector<char const*> kinds;
    for (auto const& [model, name] : { std::pair { FIMD_EXIF_RAW, "EXIF" }, std::pair { FIMD_XMP, "XMP" },
             std::pair { FIMD_IPTC, "IPTC" }, std::pair { FIMD_COMMENTS, "comments" } })
        if (bitmap && FreeImage_GetMetadataCount(model, bitmap) > 0)
            kinds.push_back(name);
    std::string list;
    for (std::size_t i = 0; i < kinds.size(); ++i)
        list += std::string(i == 0 ? "" : i + 1 == kinds.size() ? " and " : ", ") + kinds[i];
    return list;
}

// ExifTool reads the metadata of a PNG, MNG, JNG, JPEG or GIF whole, each part
// as a tag, inflating what is compressed, whatever it makes, and walks every
// part of a file one by one: a file whose metadata or parts pass the bound is
// not handed to it and loads without its tags. The picture keeps what its
// decoder read of them, before the bound, held by `bitmap` (none without).
void tell_tags_not_read(QString const& path, FIBITMAP* bitmap)
{
    std::string const kept = metadata_kinds(bitmap);
    std::cout << path << ": its metadata passes " << (png_metadata_bound >> 20) << " MB or " << png_metadata_most_parts
              << " parts, or its parts are more than ExifTool walks in time; its tags are not read"
              << (kept.empty() ? ""
                               : ", except the " + kept + " its decoder read before the bound, which the picture keeps")
              << "." << std::endl;
}

// Whether ExifTool may read a file a store reads itself, without the checks:
// only a file of those kinds is read for it, and its metadata counted as the
// checks count it.
bool exiftool_may_read(QString const& path)
{
    QFile file(path);
    QByteArray const head = file.open(QIODevice::ReadOnly) ? file.read(8) : QByteArray();
    auto const* const head_data = reinterpret_cast<unsigned char const*>(head.constData());
    std::size_t const head_size = std::size_t(head.size());
    if (!has_png_chunks(head_data, head_size) && !has_jpeg_start(head_data, head_size)
        && !has_gif_signature(head_data, head_size))
        return true;
    file_bytes bytes;
    if (read_regular_file(path, bytes) != image_refusal::none)
        return true;
    auto const* const data = reinterpret_cast<unsigned char const*>(bytes.view().constData());
    std::size_t const size = std::size_t(bytes.view().size());
    bool const past = has_png_chunks(data, size) ? png_metadata_past_bound(data, size) != 0
        : has_jpeg_start(data, size)             ? read_jpeg_layout(data, size).past_metadata_bound
                                                 : read_gif_layout(data, size).past_metadata_bound;
    if (past)
        tell_tags_not_read(path, nullptr);
    return !past;
}

// The format a file's signature names where the checks can read its stated
// picture alone (a TIFF may yet be identified as camera RAW); -1 for others.
int format_named_by_signature(unsigned char const* data, std::size_t size)
{
    static unsigned char const tiff_intel[] = { 'I', 'I', 42, 0 };
    static unsigned char const tiff_motorola[] = { 'M', 'M', 0, 42 };
    int const format = decoder::format_by_signature(data, size);
    if (format < 0 && size >= 4 && (std::memcmp(data, tiff_intel, 4) == 0 || std::memcmp(data, tiff_motorola, 4) == 0))
        return FIF_TIFF;
    return format;
}

// Whether the decode takes the rows from the file's own bytes, as it does
// those of uncompressed 16-bit RGB TIFFs in strips: its session needs no
// memory for them.
bool rows_lie_in_file(int format, unsigned char const* data, std::size_t size)
{
    if (format != FIF_TIFF)
        return false;
    tiff_layout const l = read_tiff_layout(data, size);
    return l.compression == 1 && l.bits_per_sample == 16 && l.samples == 3 && l.photometric == uint64_t(2)
        && l.sample_format == 1 && !l.separate_planes && !l.tiled;
}

// Why no file can be decoded, else the refusal given.
image_refusal decoder_refusal(decoder::session const& decoding, image_refusal otherwise)
{
    if (decoding.decoder_missing())
        return image_refusal::no_decoder;
    if (decoding.decoder_memory_unreadable())
        return image_refusal::decoder_memory_unreadable;
    if (decoding.decoder_memory_short())
        return image_refusal::too_large;
    return otherwise;
}

// The pixels the readers did not take, as the console names them: their bits
// in whole bytes, a TIFF's as its file states them (its readers keep none of
// a layout they refuse), with that layout where they are 8 or more: such a
// TIFF is refused for its layout (CMYK with alpha, signed colour samples),
// not for its bits.
std::string unsupported_pixels(int format, unsigned decoded_bits, unsigned char const* data, std::size_t size)
{
    if (format != FIF_TIFF)
        return "bits per pixel " + std::to_string(decoded_bits);
    tiff_layout const layout = read_tiff_layout(data, size);
    uint64_t const bits = layout.bits_per_pixel / 8 * 8;
    if (bits == 0)
        return "bits per pixel 0";
    return "bits per pixel " + std::to_string(bits) + " (" + tiff_layout_name(layout) + ")";
}

char const* refusal_text(image_refusal refusal)
{
    switch (refusal) {
    case image_refusal::unreadable:
        return "not a readable regular file";
    case image_refusal::empty:
        return "empty";
    case image_refusal::not_an_image:
        return "not an image";
    case image_refusal::unsupported:
        return "unsupported image format";
    case image_refusal::damaged:
        return "damaged";
    case image_refusal::too_large:
        return "too large for memory";
    case image_refusal::no_decoder:
        return "the image decoder is missing or broken";
    case image_refusal::decoder_memory_unreadable:
        return "the system forbids reading the image decoder's memory";
    case image_refusal::none:
        break;
    }
    return "";
}

} // namespace

void image_freeimage::load(QString path, exif_tag_map const& tags)
{
    load_reading_tags(std::move(path), { [](bool) {}, [&tags] { return tags; } });
}

void image_freeimage::load_reading_tags(QString path, tag_reader const& read_tags)
{
    file_bytes bytes;
    image_refusal const read = read_regular_file(path, bytes);
    if (read != image_refusal::none) {
        release_all();
        refusal = read;
        std::cerr << "Can't load " << path << ": " << refusal_text(read) << std::endl;
        return;
    }
    QByteArray const utf8_path = path.toUtf8();
    decode(bytes.view(), file_type_from_filename(utf8_path.constData()), path, read_tags);
}

void image_freeimage::loadFromData(QByteArray const& data, exif_tag_map const& tags)
{
    decode(data, FIF_UNKNOWN, QString(), { [](bool) {}, [&tags] { return tags; } });
}

void image_freeimage::decode(QByteArray const& bytes, int name_format, QString const& name, tag_reader const& read_tags)
{
    QString const label = name.isEmpty() ? QStringLiteral("Image") : name;
    refusal = image_refusal::none;
    release_all();

    auto const* data = reinterpret_cast<unsigned char const*>(bytes.constData());
    std::size_t const size = std::size_t(bytes.size());
    // The libraries read the bytes only in the decoder process; the checks
    // here refuse first what they would go wrong on, with the reason.
    decoder::session decoding;
    // Where the signature names the format, the checks read the stated
    // picture before the decoder identifies it, and the decoder puts its
    // pixels in place while the bytes cross.
    int const named = format_named_by_signature(data, size);
    std::optional<image_file_verdict> early;
    decoder::expected_picture expected;
    if (named >= 0) {
        early = check_image_file(data, size, named, name_format);
        if (early->refusal == image_refusal::none)
            expected = { named,
                rows_lie_in_file(named, data, size)
                    ? 0
                    : widest_working_pixels(early->format, early->width, early->height, early->sample_bits) };
    }
    std::optional<decoder::identified_bytes> content;
    if (size > 0) {
        content = decoding.identify(data, size, expected);
        if (!content) {
            refusal = decoder_refusal(decoding, image_refusal::damaged);
            std::cerr << "Can't load " << label << ": " << refusal_text(refusal) << " ("
                      << QString::fromStdString(decoding.failure()) << ")" << std::endl;
            return;
        }
    }
    image_file_verdict verdict = early && content && content->format == named
        ? *early
        : check_image_file(data, size, content ? content->format : -1, name_format);
    if (verdict.refusal == image_refusal::none && content && verdict.format == raw_import_format()) {
        verdict.width = content->raw_width;
        verdict.height = content->raw_height;
        if (!stated_size_fits(verdict.width, verdict.height, 64))
            verdict.refusal = image_refusal::too_large;
    }
    if (verdict.refusal != image_refusal::none) {
        refusal = verdict.refusal;
        // Readers of pictures below 8 bits are refused as their pictures are.
        if (verdict.format >= 0 && refusal == image_refusal::unsupported)
            std::cerr << "Can't load " << (name.isEmpty() ? QStringLiteral("image") : name)
                      << ". Unsupported bits per pixel 0" << std::endl;
        else if (!name.isEmpty())
            std::cerr << "Can't load " << name << ": " << refusal_text(refusal) << std::endl;
        return;
    }

    read_tags.start(!verdict.metadata_past_bound);
    // The rows cross from the decoder while the profile and its transforms
    // are made, which need none of them.
    decoded_image decoded = decoding.decode(verdict.format, verdict.width, verdict.height, verdict.bits,
        verdict.undefined_rows, verdict.read_bytes, verdict.sample_bits, true);
    // Held from here on by the store, which outlives the session that waits
    // for the read into it, whatever happens on the way.
    if (decoded.refusal == image_refusal::none)
        replace_bitmap(std::move(decoded.pixels));
    exif_tag_map const tags = read_tags.take();
    decoded.refusal = decoder_refusal(decoding, decoded.refusal);
    if (decoded.refusal == image_refusal::unsupported) {
        std::cerr << "Can't load " << (name.isEmpty() ? QStringLiteral("image") : name) << ". Unsupported "
                  << unsupported_pixels(verdict.format, decoded.bits, data, size) << std::endl;
        refusal = image_refusal::unsupported;
        return;
    }
    if (decoded.refusal != image_refusal::none) {
        refusal = decoded.refusal;
        if (!decoding.failure().empty())
            std::cerr << "Can't load " << label << ": " << refusal_text(refusal) << " ("
                      << QString::fromStdString(decoding.failure()) << ")" << std::endl;
        return;
    }
    auto const rows_arrived = [&] {
        if (decoding.pixels_arrived())
            return true;
        release_all();
        refusal = image_refusal::damaged;
        std::cerr << "Can't load " << label << ": " << refusal_text(refusal) << " ("
                  << QString::fromStdString(decoding.failure()) << ")" << std::endl;
        return false;
    };
    // The orientation a PNG states counts as that of any file FreeImage
    // reads EXIF from, where ExifTool's tags are not to be had.
    if (verdict.format == FIF_PNG && freeimage_orientation(bitmap) == 0)
        if (unsigned const stated = png_exif_orientation(data, size))
            set_freeimage_orientation(bitmap, stated);

    if (icc_profile)
        cmsCloseProfile(icc_profile);
    icc_profile = nullptr;
    std::vector<unsigned char> blob = std::move(decoded.icc_profile);
    if (!blob.empty() && !icc_profile_is_sound(blob.data(), blob.size())) {
        std::cout << label << " has a damaged embedded ICC profile, which is left out." << std::endl;
        blob.clear();
    }
    if (!blob.empty()) {
        icc_profile = cmsOpenProfileFromMem(blob.data(), cmsUInt32Number(blob.size()));
        std::cout << label << " has embedded ICC profile. Description: "
                  << monitor_profile_helper::get_profile_description(icc_profile) << std::endl;
    } else {
        std::cout << label << " has no embedded ICC profile. Trying EXIF... " << std::flush;
        icc_profile = profile_from_exif(tags);
        assert_check(icc_profile != nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, "icc_profile");
        blob = serialise(icc_profile);
    }

    if (!blob.empty())
        FreeImage_CreateICCProfile(bitmap, blob.data(), long(blob.size()));

    if (!ignore_non_d50_profile && icc_profile && !profile_is_d50()) {
        std::cout << "Profile does NOT have a D50 illuminant. ";
        cmsHPROFILE fallback = nullptr;
        if (non_d50_profile_fallback == 0) {
            std::cout << "Converting to sRGB." << std::endl;
            fallback = cmsCreate_sRGBProfile();
        } else if (non_d50_profile_fallback == 1) {
            std::cout << "Converting to AdobeRGB." << std::endl;
            fallback = load_adobe_rgb_profile();
        } else {
            std::cout << std::flush;
            std::cerr << "Unknown fallback profile selected. Fallback to sRGB!!!" << std::endl;
            fallback = cmsCreate_sRGBProfile();
        }
        create_transform(icc_profile, fallback, 0);
        if (!rows_arrived()) {
            if (fallback)
                cmsCloseProfile(fallback);
            return;
        }
        // The transform's pixel format assumes the 4- or 8-byte pixels of a
        // converted bitmap; one whose conversion failed is left as it is.
        int const bpp = bytes_per_pixel();
        if (icc_profile_transform && (bpp == 4 || bpp == 8))
            apply_transform_in_place(icc_profile_transform.get(), data_ptr(), width(), height(), bytes_per_line(), 0);
        set_icc_profile(fallback);
        if (fallback)
            cmsCloseProfile(fallback);
        return;
    }

    create_transforms_to_srgb();
    rows_arrived();
}

image_freeimage::image_freeimage(QString const& path, bool, exif_tag_map const& tags)
{
    init();
    load(path, tags);
}

image_freeimage::image_freeimage(std::string const& path)
{
    init();
    load(QString::fromStdString(path), exif_tag_map());
}

image_freeimage::image_freeimage(char const* path)
{
    init();
    load(QString::fromLatin1(path), exif_tag_map());
}

template <>
image_unified<image_freeimage>::image_unified(QString const& path, bool direct, bool reserved, bool correct_orientation)
{
    QString const suffix = QFileInfo(path).suffix().toLower();
    is_jpeg = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
    is_tiff = suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
    load(path, direct, reserved, correct_orientation);
}

template <typename Impl>
bool image_unified<Impl>::load(QString const& path, bool direct, bool, bool orientation_correction)
{
    bool const resource = path.startsWith(QLatin1Char(':'));
    // Neither ExifTool nor Qt's readers may wait on a FIFO or read a device
    // without end; the FreeImage store refuses such files itself.
    bool const regular = resource || QFileInfo(path).isFile();
    bool const with_metadata = !resource && !direct && regular;
    if (with_metadata) {
        QString const suffix = QFileInfo(path).suffix().toLower();
        is_jpeg = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
        is_tiff = suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
        is_raw = freeimage_file_extensions::filter_raw().contains(QStringLiteral("*.") + suffix);
        exif_tags = exif_tag_map();
        tags_unread = true;
    }
    tag_reading reading;
    auto const start_reading = [&](bool may_read) {
        if (with_metadata && may_read)
            reading = exiftool::start_reading_tags(path);
    };
    auto const take_tags = [&] {
        bool answered = false;
        exif_tag_map read = reading.take(&answered);
        if (answered) {
            exif_tags = std::move(read);
            tags_unread = false;
        }
        return exif_tags;
    };

    bool past_bound = false;
    if constexpr (std::is_same<Impl, image_freeimage>::value) {
        // ExifTool reads only a file the checks took, and only what they
        // bound, while the picture is decoded.
        impl = image_freeimage();
        image_freeimage::init();
        auto const start = [&](bool within_bound) {
            past_bound = !within_bound;
            start_reading(within_bound);
        };
        impl.load_reading_tags(path, { start, take_tags });
    } else {
        start_reading(with_metadata && exiftool_may_read(path));
        take_tags();
        if constexpr (std::is_same<Impl, image_crossbreed>::value)
            impl = regular ? image_crossbreed(path) : image_crossbreed();
        // The plain stores read the path trimmed of blanks.
        else if (resource || QFileInfo(path.trimmed()).isFile())
            impl.load_via_qimage(path, false, exif_tags);
        else
            impl = Impl();
    }
    bool const loaded = holds_pixels(impl);

    // Without ExifTool's tags (not asked past the metadata bound, or it gave
    // up) the picture still turns by the orientation its file states, as
    // far as the decoder was given it; the tags stay unread.
    if constexpr (std::is_same<Impl, image_freeimage>::value)
        if (with_metadata && tags_unread && loaded)
            if (QString const stated = orientation_text(freeimage_orientation(impl.get_bitmap())); !stated.isEmpty())
                exif_tags[QStringLiteral("Orientation")] = stated;

    // The QImage readers never turn TIFF files themselves, yet ExifTool
    // reports their orientation; those stores keep such files as stored.
    bool const turns_tiff = std::is_same<Impl, image_freeimage>::value;
    if (with_metadata && orientation_correction && loaded && (turns_tiff || !is_tiff))
        if (int code = orientation_code(exif_tags[QStringLiteral("Orientation")])) {
            this->correct_orientation(code);
            if constexpr (std::is_same<Impl, image_freeimage>::value)
                turn_exif_block(impl.get_bitmap(), code >= 5);
            if (code >= 5)
                exchange_resolution(exif_tags);
        }
    // Told once the picture holds what it keeps of the file's metadata.
    if constexpr (std::is_same<Impl, image_freeimage>::value)
        if (past_bound)
            tell_tags_not_read(path, impl.get_bitmap());

    if (is_raw) {
        gamma(0.45454544f);
        adjust_black_white(0.1f);
    }
    return holds_pixels(impl);
}

template bool image_unified<image_freeimage>::load(QString const&, bool, bool, bool);
template bool image_unified<image_crossbreed>::load(QString const&, bool, bool, bool);
template bool image_unified<image_simple<1, unsigned char>>::load(QString const&, bool, bool, bool);
template bool image_unified<image_simple<3, unsigned char>>::load(QString const&, bool, bool, bool);
template bool image_unified<image_simple<4, unsigned char>>::load(QString const&, bool, bool, bool);

uint64_t largest_image_bytes()
{
    uint64_t bytes = largest_bytes.load();
    if (bytes == 0) {
        long const pages = sysconf(_SC_PHYS_PAGES);
        long const page_size = sysconf(_SC_PAGESIZE);
        bytes = pages > 0 && page_size > 0 ? uint64_t(pages) * uint64_t(page_size) : uint64_t(1) << 32;
        largest_bytes.store(bytes);
    }
    return bytes;
}

void set_largest_image_bytes(uint64_t bytes) { largest_bytes.store(bytes); }

bool stated_size_fits(uint64_t width, uint64_t height, unsigned bits_per_pixel)
{
    // FreeImage counts rows and columns in int.
    if (width > uint64_t(INT_MAX) || height > uint64_t(INT_MAX))
        return false;
    uint64_t const bytes_per_pixel = (uint64_t(bits_per_pixel) + 7) / 8 + 8;
    return width * height <= largest_image_bytes() / bytes_per_pixel;
}

int FreeImage_get_file_type(QString const& path)
{
    QString const lower = path.toLower();
    std::wstring const wide = lower.toStdWString();
    int ret = FreeImage_GetFileTypeU(wide.c_str(), 0);
    if (ret >= 0)
        return ret;
    int const dot = lower.lastIndexOf(QLatin1Char('.'));
    QString const extension = dot >= 0 ? lower.mid(dot + 1) : lower;
    std::cout << "ending"
              << ": " << extension << " "
              << "(int)ret"
              << ": " << ret << " " << std::endl;

    static const std::pair<const char*, int> formats[] = {
        { "bmp", 0 },
        { "ico", 1 },
        { "jpg", 2 },
        { "jpeg", 2 },
        { "jpe", 2 },
        { "jfif", 2 },
        { "jng", 3 },
        { "koala", 4 },
        { "koa", 4 },
        { "lbm", 5 },
        { "iff", 5 },
        { "mng", 6 },
        { "pbm", 7 },
        { "pnm", 7 },
        { "pbmraw", 8 },
        { "pcd", 9 },
        { "pcx", 10 },
        { "pgm", 11 },
        { "pgmraw", 12 },
        { "png", 13 },
        { "ppm", 14 },
        { "ppmraw", 15 },
        { "ras", 16 },
        { "tga", 17 },
        { "icb", 17 },
        { "vda", 17 },
        { "vst", 17 },
        { "tiff", 18 },
        { "tif", 18 },
        { "wbmp", 19 },
        { "psd", 20 },
        { "cut", 21 },
        { "xbm", 22 },
        { "bm", 22 },
        { "xpm", 23 },
        { "pm", 23 },
        { "dds", 24 },
        { "gif", 25 },
        { "hdr", 26 },
        { "faxg3", 27 },
        { "g3", 27 },
        { "sgi", 28 },
        { "bw", 28 },
        { "rgb", 28 },
        { "rgba", 28 },
        { "exr", 29 },
        { "j2k", 30 },
        { "j2c", 30 },
        { "jp2", 31 },
        { "jpf", 31 },
        { "jpm", 31 },
        { "jpg2", 31 },
        { "jpx", 31 },
        { "jpc", 31 },
        { "mj2", 31 },
        { "pfm", 32 },
        { "pict", 33 },
        { "pic", 33 },
        { "pct", 33 },
        { "raw", 34 },
        { "webp", 35 },
        { "jxr", 36 },
        { "hdp", 36 },
        { "wdp", 36 },
    };
    for (auto const& [name, id] : formats)
        if (extension == QLatin1String(name))
            return id;
    return ret;
}

} // namespace hv
