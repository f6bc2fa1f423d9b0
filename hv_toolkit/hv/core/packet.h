#pragma once
// A typed byte message: ten lists of fixed-width numbers and one of byte
// strings, as a compact tagged byte string (little-endian, no header), a
// hexadecimal dump, or a readable description for logs.
#include <cstdint>
#include <string>
#include <vector>

namespace hv {

class packet {
public:
    // The lists that `deserialize` reads from the bytes (none from an empty
    // text).
    explicit packet(std::string const& bytes = std::string());
    ~packet();

    // Empties the lists, then reads the bytes. Unknown tags are skipped one
    // byte at a time; reading stops at an item cut short by the end of the
    // bytes, which adds nothing.
    void deserialize(std::string const& bytes);

    // Lists of 2 to 255 numbers go as one block unless `every_element`; every
    // string as a 32-bit length and its bytes. Strings of 4 GiB or more are a
    // broken precondition.
    std::string serialize(bool every_element) const;

    // serialize(false) as upper-case hexadecimal, each byte followed by a
    // blank.
    std::string to_hex() const;

    // "packet data:" with the hexadecimal dump, then one line per list.
    // Strings longer than 100 bytes are shown by their length when
    // `skip_long_strings`; no line break at the end.
    std::string describe(bool skip_long_strings, bool omit_hex) const;

    // All eleven lists' elements together, modulo 2^32.
    uint32_t count_elements() const;

    std::vector<int8_t> int8_values;
    std::vector<uint8_t> uint8_values;
    std::vector<int16_t> int16_values;
    std::vector<uint16_t> uint16_values;
    std::vector<int32_t> int32_values;
    std::vector<uint32_t> uint32_values;
    std::vector<int64_t> int64_values;
    std::vector<uint64_t> uint64_values;
    std::vector<float> float_values;
    std::vector<double> double_values;
    std::vector<std::string> string_values;
};

} // namespace hv
