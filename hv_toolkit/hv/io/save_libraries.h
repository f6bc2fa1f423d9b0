#pragma once
// The encoder a FreeImage-backed image is saved with.

namespace hv {

enum class save_libraries {
    freeimage = 1,
    // The fast PNG road for 4-byte images: PNG bytes whatever the suffix,
    // no colour profile.
    fpng = 2,
};

} // namespace hv
