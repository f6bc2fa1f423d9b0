#pragma once
// A check of an ICC profile embedded in an image file, made before Little
// CMS reads it: its tag reader reserves and clears memory for as many text
// records as a tag states, whatever the tag holds, so a few hundred bytes
// can ask for half a gigabyte.
#include <cstddef>

namespace hv {

// False when a text tag (multiLocalizedUnicodeType) of the profile states
// more records than it holds; other faults are left to Little CMS, which
// refuses them itself.
bool icc_profile_is_sound(unsigned char const* data, size_t size);

} // namespace hv
