/*
 * Fills the mga table at compile time: for R=1, G=0, B=0 the index is 1024 and the value is 3 * 1
 * = 3.
 */
#include "hv/lut/lut_constants.h"

namespace hv::lut_constants {

namespace {
constexpr std::array<int32_t, 32768> make_mga_values()
{
    std::array<int32_t, 32768> values {};
    for (int r = 0; r < 32; ++r)
        for (int g = 0; g < 32; ++g)
            for (int b = 0; b < 32; ++b)
                values[std::size_t(r * 1024 + g * 32 + b)] = (3 * (b * 1024 + g * 32 + r)) % 65536;
    return values;
}
} // namespace

constexpr std::array<int32_t, 32768> mga_values = make_mga_values();

} // namespace hv::lut_constants
