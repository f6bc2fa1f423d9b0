#include "hv/io/icc_profile.h"

#include "hv/core/assert.h"
#include "hv/lut/lut_rgba_variable.h"

#include <QCryptographicHash>
#include <QtGlobal>

#include <cmath>
#include <cstring>

namespace hv::icc {

namespace {

// These readers and writers handle the file's big-endian numbers, most significant byte first,
// whatever the host order.
uint16_t be16(unsigned char const* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

uint32_t be32(unsigned char const* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint64_t be64(unsigned char const* p) { return (uint64_t(be32(p)) << 32) | be32(p + 4); }

// The bytes are copied rather than decoded, so a signature keeps the file's byte order in memory.
signature raw_sig(unsigned char const* p)
{
    signature s;
    std::memcpy(&s, p, 4);
    return s;
}

void put16(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

void put32(unsigned char* p, uint32_t v)
{
    put16(p, v >> 16);
    put16(p + 2, v);
}

void put64(unsigned char* p, uint64_t v)
{
    put32(p, static_cast<uint32_t>(v >> 32));
    put32(p + 4, static_cast<uint32_t>(v));
}

void put_sig(unsigned char* p, signature s) { std::memcpy(p, &s, 4); }

void append(std::vector<unsigned char>& out, unsigned char const* p, size_t n) { out.insert(out.end(), p, p + n); }

void append32(std::vector<unsigned char>& out, uint32_t v)
{
    unsigned char b[4];
    put32(b, v);
    append(out, b, 4);
}

// A LUT read from a file may hold values outside 0..1: they saturate
// instead of wrapping around in 16 bits.
uint16_t to_u16(float v)
{
    // The value is rounded to nearest, so 0.5 becomes floor(32767.5 + 0.5) = 32768. The negated
    // test also sends NaN to 0, since every comparison with NaN is false.
    double const scaled = std::floor(double(v) * 65535.0 + 0.5);
    if (!(scaled > 0.0))
        return 0;
    return scaled >= 65535.0 ? 65535 : static_cast<uint16_t>(scaled);
}

template <typename Tag>
std::shared_ptr<Tag> tag_with_bytes(signature sig, unsigned char const* bytes, uint32_t offset, uint32_t size)
{
    auto result = std::make_shared<Tag>();
    result->sig = sig;
    result->data.assign(bytes + offset, bytes + offset + size);
    return result;
}

} // namespace

signature make_signature(char const (&text)[5]) { return raw_sig(reinterpret_cast<unsigned char const*>(text)); }

tag::~tag() = default;

profile::profile() = default;

void profile::read(unsigned char const* bytes)
{
    // The header comes first because read_header stops the program when the magic is not acsp,
    // before any table entry is followed.
    read_header(bytes);
    read_tag_table(bytes);
}

void profile::read_header(unsigned char const* b)
{
    header& h = head;
    h.size = be32(b + 0);
    h.cmm_type = raw_sig(b + 4);
    h.version = be32(b + 8);
    h.device_class = raw_sig(b + 12);
    h.colour_space = raw_sig(b + 16);
    h.connection_space = raw_sig(b + 20);
    h.year = be16(b + 24);
    h.month = be16(b + 26);
    h.day = be16(b + 28);
    h.hours = be16(b + 30);
    h.minutes = be16(b + 32);
    h.seconds = be16(b + 34);
    h.magic = raw_sig(b + 36);
    h.primary_platform = be32(b + 40);
    h.flags = be32(b + 44);
    h.manufacturer = be32(b + 48);
    h.model = be32(b + 52);
    h.attributes = be64(b + 56);
    h.rendering_intent = be32(b + 64);
    for (int i = 0; i < 3; ++i)
        h.illuminant[i] = static_cast<int32_t>(be32(b + 68 + 4 * i));
    h.creator = raw_sig(b + 80);
    std::memcpy(h.profile_id, b + 84, 16);
    std::memcpy(h.reserved, b + 100, 28);
    if (h.magic != make_signature("acsp"))
        qFatal("ICC header signature mismatch");
}

void profile::read_tag_table(unsigned char const* bytes)
{
    // The table follows the 128-byte header: a 32-bit count, then 12-byte entries of signature,
    // offset from the profile start and size.
    uint32_t const count = be32(bytes + 128);
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char const* entry = bytes + 132 + 12 * size_t(i);
        signature const sig = raw_sig(entry);
        uint32_t const offset = be32(entry + 4);
        uint32_t const size = be32(entry + 8);
        if (sig == make_signature("desc")) {
            // The named tags live in their own member and also in tags, so write() emits them at
            // their original table position. An mluc tag is parsed without the entry's size, and
            // write() recomputes its length.
            description = read_mluc_tag(sig, bytes, offset);
            tags.push_back(description);
        } else if (sig == make_signature("cprt")) {
            copyright = read_mluc_tag(sig, bytes, offset);
            tags.push_back(copyright);
        } else if (sig == make_signature("A2B0")) {
            a2b0 = read_a2b0_tag(sig, bytes, offset, size);
            tags.push_back(a2b0);
        } else {
            tags.push_back(read_generic_tag(sig, bytes, offset, size));
        }
    }
}

std::shared_ptr<mluc_tag> profile::read_mluc_tag(signature sig, unsigned char const* bytes, uint32_t offset) const
{
    unsigned char const* t = bytes + offset;
    auto result = std::make_shared<mluc_tag>();
    result->sig = sig;
    result->type = raw_sig(t);
    if (result->type != make_signature("mluc"))
        qFatal("mluc tag signature not correct");
    result->reserved = be32(t + 4);
    if (result->reserved != 0)
        qFatal("mluc tag reserved data is not 0 but %#x", result->reserved);
    result->record_count = be32(t + 8);
    result->record_size = be32(t + 12);
    if (result->record_size != 12)
        qFatal("mluc tag name record size is not 12 but %d", int(result->record_size));
    // Each record is 12 bytes: the language and country codes, the text length in bytes, and its
    // offset from this tag's start. The text is big-endian UTF-16 and length / 2 units are read,
    // so an odd last byte is dropped.
    for (uint32_t i = 0; i < result->record_count; ++i) {
        unsigned char const* r = t + 16 + 12 * size_t(i);
        mluc_tag::record rec;
        std::memcpy(&rec.language, r, 2);
        std::memcpy(&rec.country, r + 2, 2);
        uint32_t const length = be32(r + 4);
        unsigned char const* text = t + be32(r + 8);
        for (uint32_t k = 0; k < length / 2; ++k)
            rec.text.push_back(static_cast<char16_t>(be16(text + 2 * size_t(k))));
        result->records.push_back(std::move(rec));
    }
    return result;
}

std::shared_ptr<a2b0_tag> profile::read_a2b0_tag(
    signature sig, unsigned char const* bytes, uint32_t offset, uint32_t size) const
{
    auto result = tag_with_bytes<a2b0_tag>(sig, bytes, offset, size);
    unsigned char const* t = result->data.data();
    if (raw_sig(t) != make_signature("mAB ")) {
        char type[5] = { char(t[0]), char(t[1]), char(t[2]), char(t[3]), 0 };
        qFatal("Unsupported A2B0 table type '%s'", type);
    }
    // In the mAB layout, bytes 8 and 9 hold the input and output channel counts. Byte 24 holds the
    // colour table's offset from the tag start. replace_lut takes input_channels as the number of
    // grid axes.
    if (t[8] != t[9])
        qFatal("CLUT input (%d) and output (%d) channel count not equal", int(t[8]), int(t[9]));
    result->input_channels = t[8];
    result->clut_offset = be32(t + 24);
    return result;
}

std::shared_ptr<generic_tag> profile::read_generic_tag(
    signature sig, unsigned char const* bytes, uint32_t offset, uint32_t size) const
{
    return tag_with_bytes<generic_tag>(sig, bytes, offset, size);
}

void profile::write_header(unsigned char* b) const
{
    header const& h = head;
    // The buffer starts zeroed, so the profile ID and reserved bytes read into head are not
    // written back; the size and ID are filled in by write().
    std::memset(b, 0, 128);
    put32(b + 0, 0);
    put_sig(b + 4, h.cmm_type);
    put32(b + 8, h.version);
    put_sig(b + 12, h.device_class);
    put_sig(b + 16, h.colour_space);
    put_sig(b + 20, h.connection_space);
    put16(b + 24, h.year);
    put16(b + 26, h.month);
    put16(b + 28, h.day);
    put16(b + 30, h.hours);
    put16(b + 32, h.minutes);
    put16(b + 34, h.seconds);
    put_sig(b + 36, make_signature("acsp"));
    put32(b + 40, h.primary_platform);
    put32(b + 44, h.flags);
    put32(b + 48, h.manufacturer);
    put32(b + 52, h.model);
    put64(b + 56, h.attributes);
    put32(b + 64, h.rendering_intent);
    for (int i = 0; i < 3; ++i)
        put32(b + 68 + 4 * i, static_cast<uint32_t>(h.illuminant[i]));
    put_sig(b + 80, h.creator);
}

std::vector<unsigned char> profile::write_mluc_tag(mluc_tag const& tag) const
{
    std::vector<unsigned char> out;
    unsigned char type[4];
    put_sig(type, make_signature("mluc"));
    append(out, type, 4);
    append32(out, 0);
    append32(out, static_cast<uint32_t>(tag.records.size()));
    append32(out, 12);
    // The texts follow the 16-byte head and the 12-byte records, in record order. With two records
    // of 5 and 3 units, the offsets are 40 and 50 and the lengths 10 and 6.
    uint32_t text_offset = static_cast<uint32_t>(16 + 12 * tag.records.size());
    for (auto const& rec : tag.records) {
        unsigned char codes[4];
        std::memcpy(codes, &rec.language, 2);
        std::memcpy(codes + 2, &rec.country, 2);
        append(out, codes, 4);
        uint32_t const length = static_cast<uint32_t>(2 * rec.text.size());
        append32(out, length);
        append32(out, text_offset);
        text_offset += length;
    }
    for (auto const& rec : tag.records)
        for (char16_t c : rec.text) {
            unsigned char unit[2];
            put16(unit, c);
            append(out, unit, 2);
        }
    return out;
}

std::vector<unsigned char> profile::write_generic_tag(generic_tag const& tag) const { return tag.data; }

std::vector<unsigned char> profile::write() const
{
    std::vector<unsigned char> out(128);
    write_header(out.data());
    append32(out, static_cast<uint32_t>(tags.size()));
    size_t const table = out.size();
    // The table is reserved before any tag data so that each entry can record its data's offset as
    // the data is appended. With three tags, the first data starts at byte 168.
    out.resize(table + 12 * tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
        tag const& t = *tags[i];
        std::vector<unsigned char> data;
        // An mluc tag is rebuilt from its records. Every other tag must derive from generic_tag,
        // a2b0_tag included, or the reference cast throws std::bad_cast.
        if (auto const* m = dynamic_cast<mluc_tag const*>(&t))
            data = write_mluc_tag(*m);
        else
            data = write_generic_tag(dynamic_cast<generic_tag const&>(t));
        // Each tag's data is padded to a multiple of 4, which keeps every later offset aligned;
        // the entry records the padded length.
        while (data.size() % 4)
            data.push_back(0);
        unsigned char* entry = out.data() + table + 12 * i;
        put_sig(entry, t.sig);
        put32(entry + 4, static_cast<uint32_t>(out.size()));
        put32(entry + 8, static_cast<uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    put32(out.data(), static_cast<uint32_t>(out.size()));

    // The ICC profile ID leaves out the fields a CMM may change in place.
    QByteArray hashed(reinterpret_cast<char const*>(out.data()), static_cast<int>(out.size()));
    // Bytes 44, 64 and 84..99 are the flags, rendering intent and profile ID. They are zeroed only
    // in the copy, so the output keeps its flags and intent.
    std::memset(hashed.data() + 44, 0, 4);
    std::memset(hashed.data() + 64, 0, 4);
    std::memset(hashed.data() + 84, 0, 16);
    QByteArray const digest = QCryptographicHash::hash(hashed, QCryptographicHash::Md5);
    std::memcpy(out.data() + 84, digest.constData(), 16);
    return out;
}

void a2b0_tag::replace_lut(lut_rgba_variable const& lut)
{
    unsigned const n = lut.edge;
    HV_ASSERT(clut_offset + 20 <= data.size());
    unsigned char* clut = data.data() + clut_offset;
    // The colour table opens with 16 grid counts, one per possible input, then a precision byte (2
    // for 16-bit values) and padding, with values from byte 20. The axes in use must equal the
    // LUT's edge, and the rest must be 0.
    for (unsigned i = 0; i < input_channels; ++i)
        if (clut[i] != n)
            qFatal("CLUT Axis %d has wrong point count. Expected %d, got %d", int(i + 1), int(clut[i]), int(n));
    for (unsigned i = input_channels; i < 16; ++i)
        if (clut[i] != 0)
            qFatal("CLUT Axis %d is not 0 but %d", int(i), int(clut[i]));
    if (clut[16] != 2)
        qFatal("CLUT precision unsupported");

    // The value area must lie inside the tag; a template whose table is
    // shorter than its grid says would be written past its end.
    size_t const count = size_t(n) * n * n;
    HV_ASSERT(lut.nodes.size() == count);
    // Each node takes six bytes, three 16-bit outputs. An edge of 33 gives 35937 nodes and 215622
    // bytes past the table's head.
    HV_ASSERT(clut_offset + 20 + count * 6 <= data.size());
    unsigned char* out = clut + 20;
    for (unsigned r = 0; r < n; ++r)
        for (unsigned g = 0; g < n; ++g)
            for (unsigned b = 0; b < n; ++b) {
                auto const& node = lut.nodes[lut.index(r, g, b)];
                // The node's components are written in index order 2, 1, 0.
                put16(out + 0, to_u16(node[2]));
                put16(out + 2, to_u16(node[1]));
                put16(out + 4, to_u16(node[0]));
                out += 6;
            }
}

void profile::set_timestamp(QDateTime const& time)
{
    // The time is converted to UTC so the stored fields do not depend on the caller's zone;
    // fractions of a second are dropped.
    QDateTime const utc = time.toUTC();
    head.year = static_cast<uint16_t>(utc.date().year());
    head.month = static_cast<uint16_t>(utc.date().month());
    head.day = static_cast<uint16_t>(utc.date().day());
    head.hours = static_cast<uint16_t>(utc.time().hour());
    head.minutes = static_cast<uint16_t>(utc.time().minute());
    head.seconds = static_cast<uint16_t>(utc.time().second());
}

} // namespace hv::icc
