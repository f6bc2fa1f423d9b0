#pragma once
// Reader and writer of ICC profiles (version 4 layout) held in memory, made
// for one job: turning the built-in device-link template into a profile that
// carries a LUT in the colour table of its A2B0 tag. Header, tag table, mluc
// texts and the A2B0 colour table are understood; every other tag travels as
// raw bytes. Format errors are fatal (the only profile read is our template).
#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hv {

class lut_rgba_variable;

namespace icc {

// The device link shipped with the program (built by tools/make_icc_template).
constexpr std::size_t template_size = 30256;
extern const unsigned char template_data[template_size];

// Signatures are kept in file byte order: the four bytes of "A2B0" lie in
// memory as they lie in the file.
using signature = uint32_t;

class tag {
public:
    virtual ~tag();
    signature sig = 0;
};

class generic_tag : public tag {
public:
    std::vector<unsigned char> data;
};

// An "mAB " (lutAtoBType) tag kept whole; the colour table is addressed
// through its offset inside the data.
class a2b0_tag : public generic_tag {
public:
    uint32_t clut_offset = 0;
    uint8_t input_channels = 0;

    // Writes the LUT's nodes as 16-bit values into the colour table, red
    // slowest and blue fastest; the LUT's edge must match the table's grid.
    void replace_lut(lut_rgba_variable const& lut);
};

class mluc_tag : public tag {
public:
    struct record {
        uint16_t language = 0; // file byte order, e.g. "de"
        uint16_t country = 0; // file byte order, e.g. "DE"
        std::u16string text;
    };
    signature type = 0;
    uint32_t reserved = 0;
    uint32_t record_count = 0;
    uint32_t record_size = 0;
    std::vector<record> records;
};

// The 128-byte profile header; numbers in host order, signatures, the profile
// ID and the reserved bytes as in the file.
struct header {
    uint32_t size = 0;
    signature cmm_type = 0;
    uint32_t version = 0;
    signature device_class = 0;
    signature colour_space = 0;
    signature connection_space = 0;
    uint16_t year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
    signature magic = 0;
    uint32_t primary_platform = 0;
    uint32_t flags = 0;
    uint32_t manufacturer = 0;
    uint32_t model = 0;
    uint64_t attributes = 0;
    uint32_t rendering_intent = 0;
    int32_t illuminant[3] = { 0, 0, 0 };
    signature creator = 0;
    unsigned char profile_id[16] = {};
    unsigned char reserved[28] = {};
};

class profile {
public:
    profile();

    // Parses header and tag table into this (empty) profile.
    void read(unsigned char const* bytes);
    // The complete profile with its size and a fresh MD5 profile ID.
    std::vector<unsigned char> write() const;
    void set_timestamp(QDateTime const& time);

    void read_header(unsigned char const* bytes);
    void read_tag_table(unsigned char const* bytes);
    std::shared_ptr<mluc_tag> read_mluc_tag(signature sig, unsigned char const* bytes, uint32_t offset) const;
    std::shared_ptr<a2b0_tag> read_a2b0_tag(
        signature sig, unsigned char const* bytes, uint32_t offset, uint32_t size) const;
    std::shared_ptr<generic_tag> read_generic_tag(
        signature sig, unsigned char const* bytes, uint32_t offset, uint32_t size) const;
    void write_header(unsigned char* out) const;
    std::vector<unsigned char> write_mluc_tag(mluc_tag const& tag) const;
    std::vector<unsigned char> write_generic_tag(generic_tag const& tag) const;

    header head;
    std::shared_ptr<mluc_tag> description;
    std::shared_ptr<mluc_tag> copyright;
    std::shared_ptr<a2b0_tag> a2b0;
    std::vector<std::shared_ptr<tag>> tags;
};

// A signature from its four characters, in file byte order.
signature make_signature(char const (&text)[5]);

} // namespace icc
} // namespace hv
