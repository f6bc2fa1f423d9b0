#include "support/icc_bytes.h"

#include <FreeImage.h>

namespace tw_test {

std::vector<unsigned char> profile_bytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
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

std::vector<unsigned char> icc_blob(hv::image_freeimage const& image)
{
    FIICCPROFILE const* icc = image.get_icc_profile();
    if (!icc || !icc->data || !icc->size)
        return {};
    auto const* b = static_cast<unsigned char const*>(icc->data);
    return { b, b + icc->size };
}

} // namespace tw_test
