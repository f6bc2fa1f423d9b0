#include "hv/io/decoder/bitmap_metadata.h"

#include <FreeImage.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace hv {

namespace {

struct tag_header {
    int32_t model;
    uint32_t id;
    uint32_t type;
    uint32_t count;
    uint32_t length;
    uint32_t key_length;
    uint32_t description_length;
};

struct bitmap_header {
    uint32_t dots_per_meter_x;
    uint32_t dots_per_meter_y;
    uint32_t has_background;
    uint8_t background[4];
};

void append(std::vector<unsigned char>& out, void const* data, std::size_t size)
{
    auto const* bytes = static_cast<unsigned char const*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

// Reads in order through the bytes, never past their end.
struct reader {
    unsigned char const* at;
    std::size_t left;

    bool take(void* out, std::size_t size)
    {
        if (size > left)
            return false;
        std::memcpy(out, at, size);
        at += size;
        left -= size;
        return true;
    }

    // Where the next size bytes start, read in place.
    bool take_span(unsigned char const*& start, std::size_t size)
    {
        if (size > left)
            return false;
        start = at;
        at += size;
        left -= size;
        return true;
    }
};

// The bytes of one value of each FreeImage tag type (FIDT_NOTYPE to
// FIDT_IFD8), as FreeImage counts them; 0 for none.
uint64_t type_width(uint32_t type)
{
    static unsigned char const widths[] = { 0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 4, 0, 8, 8, 8 };
    return type < sizeof widths ? widths[type] : 0;
}

// FreeImage's readers name a tag from their tag tables (names and
// descriptions under 100 bytes), as "Tag 0x..." (libtiff's "Tag N") where a
// table has none, or by a PNG text's keyword (at most 79 bytes in a sound
// file).
constexpr uint32_t longest_tag_text = 256;

// FreeImage's own check of a tag's length wraps at 32 bits, and a tag whose
// count passes its value makes FreeImage read past it.
bool freeimage_would_make(tag_header const& h, unsigned char const* key, unsigned char const* description)
{
    return h.model >= FIMD_COMMENTS && h.model <= FIMD_EXIF_RAW && h.key_length > 0 && h.key_length <= longest_tag_text
        && h.description_length <= longest_tag_text && h.id <= 0xFFFF && h.type <= FIDT_IFD8
        && !std::memchr(key, 0, h.key_length) && !std::memchr(description, 0, h.description_length)
        && uint64_t(h.count) * type_width(h.type) == h.length;
}

// The memory FreeImage holds for a tag laid on a bitmap: its key twice (the
// tag's own and its index's), its description, its value, and its own
// bookkeeping (about 230 bytes, as measured).
uint64_t held_bytes(tag_header const& h) { return 512 + 2 * uint64_t(h.key_length) + h.description_length + h.length; }

// While a tag is laid FreeImage holds it twice: the tag made from the bytes,
// and the copy of it the bitmap keeps.
uint64_t laying_bytes(tag_header const& h) { return 2 * held_bytes(h); }

struct tag_holder {
    FITAG* tag = FreeImage_CreateTag();
    ~tag_holder() { FreeImage_DeleteTag(tag); }
};

} // namespace

std::vector<unsigned char> metadata_bytes(FIBITMAP* bitmap)
{
    std::vector<unsigned char> out;
    bitmap_header header {};
    header.dots_per_meter_x = FreeImage_GetDotsPerMeterX(bitmap);
    header.dots_per_meter_y = FreeImage_GetDotsPerMeterY(bitmap);
    RGBQUAD background {};
    header.has_background = FreeImage_GetBackgroundColor(bitmap, &background) ? 1 : 0;
    header.background[0] = background.rgbBlue;
    header.background[1] = background.rgbGreen;
    header.background[2] = background.rgbRed;
    header.background[3] = background.rgbReserved;
    append(out, &header, sizeof header);
    for (int model = FIMD_COMMENTS; model <= FIMD_EXIF_RAW; ++model) {
        // FreeImage's walk hands out a wild first tag for a model whose
        // tags are all gone.
        if (FreeImage_GetMetadataCount(FREE_IMAGE_MDMODEL(model), bitmap) == 0)
            continue;
        FITAG* tag = nullptr;
        FIMETADATA* const walk = FreeImage_FindFirstMetadata(FREE_IMAGE_MDMODEL(model), bitmap, &tag);
        if (!walk)
            continue;
        do {
            char const* const key = FreeImage_GetTagKey(tag);
            char const* const description = FreeImage_GetTagDescription(tag);
            void const* const value = FreeImage_GetTagValue(tag);
            tag_header const h { model, FreeImage_GetTagID(tag), uint32_t(FreeImage_GetTagType(tag)),
                FreeImage_GetTagCount(tag), value ? FreeImage_GetTagLength(tag) : 0,
                uint32_t(key ? std::strlen(key) : 0), uint32_t(description ? std::strlen(description) : 0) };
            append(out, &h, sizeof h);
            append(out, key, h.key_length);
            append(out, description, h.description_length);
            append(out, value, h.length);
        } while (FreeImage_FindNextMetadata(walk, &tag));
        FreeImage_FindCloseMetadata(walk);
    }
    return out;
}

metadata_laid lay_metadata(
    unsigned char const* bytes, std::size_t size, FIBITMAP* bitmap, metadata_bounds const& bounds)
{
    metadata_laid laid;
    reader in { bytes, size };
    bitmap_header header;
    if (!in.take(&header, sizeof header)) {
        laid.sound = false;
        return laid;
    }
    FreeImage_SetDotsPerMeterX(bitmap, header.dots_per_meter_x);
    FreeImage_SetDotsPerMeterY(bitmap, header.dots_per_meter_y);
    if (header.has_background) {
        RGBQUAD background { header.background[0], header.background[1], header.background[2], header.background[3] };
        FreeImage_SetBackgroundColor(bitmap, &background);
    }
    std::size_t laid_count = 0;
    uint64_t held = 0;
    std::size_t examined = 0;
    bool out_of_time = false;
    while (in.left > 0) {
        tag_header h;
        unsigned char const* key = nullptr;
        unsigned char const* description = nullptr;
        unsigned char const* value = nullptr;
        if (!in.take(&h, sizeof h) || !in.take_span(key, h.key_length)
            || !in.take_span(description, h.description_length) || !in.take_span(value, h.length)) {
            laid.sound = false;
            return laid;
        }
        // The clock is read now and then: it costs more than a small tag.
        if (++examined % 256 == 0 && std::chrono::steady_clock::now() > bounds.deadline)
            out_of_time = true;
        if (out_of_time || laid_count >= bounds.most_tags) {
            ++laid.tags_left_out;
            continue;
        }
        if (!freeimage_would_make(h, key, description))
            continue;
        if (laying_bytes(h) > bounds.most_bytes - held) {
            ++laid.tags_left_out;
            continue;
        }
        std::string const key_text(reinterpret_cast<char const*>(key), h.key_length);
        std::string const description_text(reinterpret_cast<char const*>(description), h.description_length);
        tag_holder made;
        if (!made.tag || !FreeImage_SetTagKey(made.tag, key_text.c_str())
            || (!description_text.empty() && !FreeImage_SetTagDescription(made.tag, description_text.c_str()))
            || !FreeImage_SetTagID(made.tag, WORD(h.id)) || !FreeImage_SetTagType(made.tag, FREE_IMAGE_MDTYPE(h.type))
            || !FreeImage_SetTagCount(made.tag, h.count) || !FreeImage_SetTagLength(made.tag, h.length)
            || (h.length > 0 && !FreeImage_SetTagValue(made.tag, value)))
            continue;
        FreeImage_SetMetadata(FREE_IMAGE_MDMODEL(h.model), bitmap, key_text.c_str(), made.tag);
        ++laid_count;
        held += held_bytes(h);
    }
    return laid;
}

} // namespace hv
