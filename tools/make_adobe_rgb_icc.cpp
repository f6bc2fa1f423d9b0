// Writes the built-in Adobe RGB (1998) profile that the program embeds as
// ":/data/icc/AdobeRGB1998.icc": D65 white, the Adobe RGB (1998) primaries and
// a pure power curve of 563/256 on each channel, as an ICC version 2 display
// profile. The header date is fixed so that the output is the same on every
// run.
//
// Usage: make_adobe_rgb_icc OUTPUT.icc
#include <lcms2.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.icc\n", argv[0]);
        return 2;
    }
    cmsCIExyY const white = {0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE const primaries = {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    if (!profile)
        return 1;
    cmsSetProfileVersion(profile, 2.1);

    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Adobe RGB (1998)");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsMLU* copyright = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(copyright, "en", "US", "No copyright, use freely");
    cmsWriteTag(profile, cmsSigCopyrightTag, copyright);
    cmsMLUfree(copyright);

    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    bool const saved = cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    if (!saved || size < 128)
        return 1;
    // Creation date and time (bytes 24-35): 1998-01-01 00:00:00.
    unsigned char const date[12] = {0x07, 0xCE, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        bytes[24 + i] = date[i];

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out)
        return 1;
    bool const written = std::fwrite(bytes.data(), 1, size, out) == size;
    return std::fclose(out) == 0 && written ? 0 : 1;
}
