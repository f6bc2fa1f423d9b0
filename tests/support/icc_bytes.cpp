/*
 * Turns ICC profiles into byte vectors tests can compare. It takes them from a Little CMS handle,
 * from a cached sRGB profile, from a copy of that profile with its header's illuminant
 * overwritten, and from the profile a FreeImage-backed image carries.
 */
#include "support/icc_bytes.h"

#include <FreeImage.h>

#include <algorithm>

namespace tw_test {

std::vector<unsigned char> profile_bytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    // A null buffer only reports the size; the second call writes into a buffer of that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    return bytes;
}

std::vector<unsigned char> const& srgb_bytes()
{
    static std::vector<unsigned char> const bytes = [] {
        cmsHPROFILE const srgb = cmsCreate_sRGBProfile();
        std::vector<unsigned char> made = profile_bytes(srgb);
        cmsCloseProfile(srgb);
        return made;
    }();
    return bytes;
}

std::vector<unsigned char> d65_srgb_bytes()
{
    std::vector<unsigned char> bytes = srgb_bytes();
    unsigned char const d65[12] = { 0x00, 0x00, 0xF3, 0x51, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x16, 0xCC };
    // The 12 bytes at offset 68, three s15Fixed16 numbers, are the header's illuminant field.
    std::copy(d65, d65 + 12, bytes.begin() + 68);
    return bytes;
}

std::vector<unsigned char> icc_blob(hv::image_freeimage const& image)
{
    FIICCPROFILE const* icc = image.get_icc_profile();
    // No profile, no data or size 0 all give an empty vector.
    if (!icc || !icc->data || !icc->size)
        return {};
    auto const* b = static_cast<unsigned char const*>(icc->data);
    return { b, b + icc->size };
}

} // namespace tw_test
