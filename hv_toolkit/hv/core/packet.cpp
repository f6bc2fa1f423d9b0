/*
 * Writes a packet's ten number lists and its string list into one tagged byte string, and reads
 * such a string back. Each item starts with a tag byte. A list's element tag (1 to 10) comes
 * before one value, that tag plus 16 comes before a count byte and up to 255 values, and a string
 * tag comes before a length and the bytes. for_each_number_list fixes the order and tags for
 * serialize, the reader, describe and count_elements, which keeps them in step. deserialize
 * empties the packet first, stops at the first item that is cut short, and keeps what it read
 * before it.
 */
#include "hv/core/packet.h"

#include "hv/core/assert.h"

#include <cstring>
#include <limits>
#include <sstream>

namespace hv {

namespace {

// With this offset the block tags are 17 to 26, which stay clear of the string tags 11, 12 and 27.
constexpr unsigned char block_tag_offset = 16;
constexpr unsigned char string32_tag = 12;
constexpr unsigned char string64_tag = 11;
constexpr unsigned char string64_tag_too = 27;
// A block's count is one byte, so longer lists go out element by element.
constexpr size_t longest_block = 255;
constexpr size_t longest_shown_string = 100;

// Calls `visit(list, element tag, description label)` for the ten number
// lists in serialized order.
template <class Packet, class Visit>
void for_each_number_list(Packet& p, Visit&& visit)
{
    visit(p.int8_values, 1, "8-Bit ints (");
    visit(p.uint8_values, 2, "8-Bit unsigned ints (");
    visit(p.int16_values, 3, "16-Bit ints (");
    visit(p.uint16_values, 4, "16-Bit unsigned ints (");
    visit(p.int32_values, 5, "32-Bit ints (");
    visit(p.uint32_values, 6, "32-Bit unsigned ints (");
    visit(p.int64_values, 7, "64-Bit ints (");
    visit(p.uint64_values, 8, "64-Bit unsigned ints (");
    visit(p.float_values, 9, "floats (");
    visit(p.double_values, 10, "doubles (");
}

// Numbers travel as their bit patterns, little-endian whatever the machine.
template <class T>
void append_little_endian(std::string& out, T value)
{
    unsigned char bits[sizeof(T)];
    std::memcpy(bits, &value, sizeof(T));
    uint64_t word = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        word |= uint64_t(bits[i]) << (8 * i);
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(char((word >> (8 * i)) & 0xFF));
}

template <class T>
T read_little_endian(unsigned char const* in)
{
    uint64_t word = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        word |= uint64_t(in[i]) << (8 * i);
    unsigned char bits[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        bits[i] = (unsigned char)(word >> (8 * i));
    T value;
    std::memcpy(&value, bits, sizeof(T));
    return value;
}

// The description writes 8-bit values as numbers, not as characters.
template <class T>
auto printable(T value)
{
    if constexpr (sizeof(T) == 1)
        return int(value);
    else
        return value;
}

// Walks the bytes with a size_t position. Every length is compared with what
// remains before the position moves or a byte is copied, so a hostile length
// can neither read past the end nor wrap the position back.
class packet_reader {
public:
    packet_reader(std::string const& bytes, packet& into)
        : data_(reinterpret_cast<unsigned char const*>(bytes.data()))
        , size_(bytes.size())
        , into_(into)
    {
    }

    void read_all()
    {
        while (position_ < size_) {
            if (!read_item())
                return;
        }
    }

private:
    size_t remaining() const { return size_ - position_; }

    // False when the item at the position is cut short.
    bool read_item()
    {
        unsigned char const tag = data_[position_];
        if (tag == string32_tag)
            return read_string<uint32_t>();
        if (tag == string64_tag || tag == string64_tag_too)
            return read_string<uint64_t>();
        bool known = false;
        bool complete = true;
        // Every list is offered the tag, and at most one matches, because the element and block
        // tags differ across all ten lists.
        for_each_number_list(into_, [&](auto& list, unsigned char element_tag, char const*) {
            if (tag == element_tag) {
                known = true;
                complete = read_element(list);
            } else if (tag == element_tag + block_tag_offset) {
                known = true;
                complete = read_block(list);
            }
        });
        // An unknown tag byte is stepped over on its own, and reading goes on at the next byte.
        if (!known)
            ++position_;
        return complete;
    }

    template <class T>
    bool read_element(std::vector<T>& list)
    {
        // The tag byte plus the value: an int32 element needs 5 bytes left.
        if (remaining() < 1 + sizeof(T))
            return false;
        list.push_back(read_little_endian<T>(data_ + position_ + 1));
        position_ += 1 + sizeof(T);
        return true;
    }

    template <class T>
    bool read_block(std::vector<T>& list)
    {
        if (remaining() < 2)
            return false;
        // remaining() is at least 2 here, so the subtraction cannot wrap, and with count at most
        // 255 the product stays small. A uint16 block of 3 needs 2 + 6 = 8 bytes.
        size_t const count = data_[position_ + 1];
        if (remaining() - 2 < count * sizeof(T))
            return false;
        // After resize and overwrite the list holds exactly this block, so elements read earlier
        // into the same list are dropped.
        list.resize(count);
        for (size_t i = 0; i < count; ++i)
            list[i] = read_little_endian<T>(data_ + position_ + 2 + i * sizeof(T));
        position_ += 2 + count * sizeof(T);
        return true;
    }

    template <class Length>
    bool read_string()
    {
        if (remaining() < 1 + sizeof(Length))
            return false;
        // A 64-bit length may be larger than any offset. So it is compared with the bytes left
        // after the header, which the check above keeps non-negative, and is never added to start
        // first.
        Length const length = read_little_endian<Length>(data_ + position_ + 1);
        size_t const start = position_ + 1 + sizeof(Length);
        if (length > size_ - start)
            return false;
        into_.string_values.emplace_back(reinterpret_cast<char const*>(data_ + start), size_t(length));
        position_ = start + size_t(length);
        return true;
    }

    unsigned char const* data_;
    size_t size_;
    size_t position_ = 0;
    packet& into_;
};

} // namespace

packet::packet(std::string const& bytes)
{
    deserialize(bytes);
}

packet::~packet() = default;

void packet::deserialize(std::string const& bytes)
{
    // Without this, items from an earlier read would stay ahead of the new ones.
    for_each_number_list(*this, [](auto& list, unsigned char, char const*) { list.clear(); });
    string_values.clear();
    packet_reader(bytes, *this).read_all();
}

std::string packet::serialize(bool every_element) const
{
    std::string out;
    for_each_number_list(*this, [&](auto const& list, unsigned char element_tag, char const*) {
        // Two to 255 values go as one block, which saves a tag byte per value. A lone value goes
        // as an element, because a block would add a count byte. every_element forces a tag on
        // every value.
        if (!every_element && list.size() >= 2 && list.size() <= longest_block) {
            out.push_back(char(element_tag + block_tag_offset));
            out.push_back(char(list.size()));
            for (auto value : list)
                append_little_endian(out, value);
        } else {
            for (auto value : list) {
                out.push_back(char(element_tag));
                append_little_endian(out, value);
            }
        }
    });
    for (auto const& text : string_values) {
        // The size is checked against the 32-bit length field it is written into.
        assert_check(text.size() <= std::numeric_limits<uint32_t>::max(), __FILE__, __LINE__, __PRETTY_FUNCTION__,
            "text.size()<=std::numeric_limits<uint32_t>::max()");
        out.push_back(char(string32_tag));
        append_little_endian(out, uint32_t(text.size()));
        out += text;
    }
    return out;
}

std::string packet::to_hex() const
{
    static char const digits[] = "0123456789ABCDEF";
    // The hex always shows the block form, as serialize(false) writes it. Each byte gives two
    // upper-case digits and a space, so 0x1B gives "1B ", and a trailing space is kept.
    std::string const bytes = serialize(false);
    std::string hex;
    hex.reserve(bytes.size() * 3);
    for (char c : bytes) {
        auto const b = static_cast<unsigned char>(c);
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 0xF]);
        hex.push_back(' ');
    }
    return hex;
}

std::string packet::describe(bool skip_long_strings, bool omit_hex) const
{
    std::ostringstream out;
    if (omit_hex)
        out << "packet data:\n";
    else
        out << "packet data: " << to_hex() << "\n";
    bool first = true;
    for_each_number_list(*this, [&](auto const& list, unsigned char, char const* label) {
        // Each label ends in an open parenthesis that the count closes, so two int8 values read
        // "8-Bit ints (2): " and then the values.
        out << (first ? "" : "\n") << label << list.size() << "): ";
        first = false;
        for (auto value : list)
            out << ' ' << printable(value);
    });
    out << "\nstrings (" << string_values.size() << "): ";
    for (auto const& text : string_values) {
        if (skip_long_strings && text.size() > longest_shown_string)
            out << " [string with " << text.size() << " bytes skipped]";
        else
            out << " \"" << text << '"';
    }
    return out.str();
}

uint32_t packet::count_elements() const
{
    size_t count = string_values.size();
    for_each_number_list(*this, [&](auto const& list, unsigned char, char const*) { count += list.size(); });
    // The sum is kept in size_t and cut to 32 bits only on return.
    return uint32_t(count);
}

} // namespace hv
