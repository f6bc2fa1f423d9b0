#include "hv/io/icc_profile_check.h"

#include "hv/io/byte_order.h"

#include <algorithm>
#include <cstdint>

namespace hv {

namespace {

uint64_t be32(unsigned char const* p) { return read_uint(p, 4, true); }

constexpr size_t header_size = 128;

} // namespace

bool icc_profile_is_sound(unsigned char const* data, size_t size)
{
    // A profile without a whole tag table is refused by Little CMS itself.
    if (size < header_size + 4)
        return true;
    uint64_t const tags = std::min<uint64_t>(be32(data + header_size), (size - header_size - 4) / 12);
    for (uint64_t i = 0; i < tags; ++i) {
        unsigned char const* const entry = data + header_size + 4 + 12 * i;
        uint64_t const offset = be32(entry + 4);
        uint64_t const length = be32(entry + 8);
        // Little CMS leaves out a tag that does not lie within the profile.
        if (offset > size || length > size - offset || length < 16)
            continue;
        unsigned char const* const tag = data + offset;
        if (be32(tag) != 0x6D6C7563) // "mluc"
            continue;
        uint64_t const records = be32(tag + 8);
        uint64_t const record_size = be32(tag + 12);
        if (record_size == 12 && records > (length - 16) / record_size)
            return false;
    }
    return true;
}

} // namespace hv
