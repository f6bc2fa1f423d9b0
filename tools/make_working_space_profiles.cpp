// Writes the three working-space ICC profiles that the toolkit carries as
// resources (Adobe RGB (1998), ITU-R BT.709 and ITU-R BT.2020), computed with
// Little CMS from the published primaries and transfer curves.
//
//   make_working_space_profiles OUTPUT_DIR   writes the .icc files
//   make_working_space_profiles --check DIR  exits 1 unless DIR holds exactly
//                                             what this program would write
//
// The output is reproducible: the header date is fixed, so the same source
// gives the same bytes on every machine and at every time.
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// 2026-01-01 00:00:00, as ICC dateTimeNumber: six big-endian 16-bit fields.
constexpr unsigned short fixed_date[6] = { 2026, 1, 1, 0, 0, 0 };
constexpr int header_date_offset = 24;
constexpr int curve_entries = 1024;

struct working_space {
    const char* file_name;
    const char* description;
    cmsCIExyYTRIPLE primaries;
    // Transfer curve from encoded value to linear light: a pure power law
    // when camera_slope is 0, else the camera curve of the ITU-R
    // recommendations, (V + alpha - 1) / alpha) ^ (1 / 0.45) above 4.5 * beta
    // and V / 4.5 below.
    double gamma;
    double alpha;
    double beta;
};

const working_space spaces[] = {
    { "AdobeRGB1998.icc", "Adobe RGB (1998)",
        { { 0.6400, 0.3300, 1.0 }, { 0.2100, 0.7100, 1.0 }, { 0.1500, 0.0600, 1.0 } }, 563.0 / 256.0, 0.0, 0.0 },
    { "ITU-R_BT709.icc", "ITU-R BT.709", { { 0.6400, 0.3300, 1.0 }, { 0.3000, 0.6000, 1.0 }, { 0.1500, 0.0600, 1.0 } },
        0.0, 1.099, 0.018 },
    // The 12-bit constants of BT.2020; they meet the 10-bit ones to within
    // a code value and give a continuous curve.
    { "ITU-R_BT2020.icc", "ITU-R BT.2020",
        { { 0.7080, 0.2920, 1.0 }, { 0.1700, 0.7970, 1.0 }, { 0.1310, 0.0460, 1.0 } }, 0.0, 1.09929682680944,
        0.018053968510807 },
};

const cmsCIExyY d65 = { 0.3127, 0.3290, 1.0 };

cmsToneCurve* make_curve(working_space const& space)
{
    if (space.alpha == 0.0)
        return cmsBuildGamma(nullptr, space.gamma);
    std::vector<cmsUInt16Number> table(curve_entries);
    for (int i = 0; i < curve_entries; ++i) {
        double v = double(i) / (curve_entries - 1);
        double linear = v < 4.5 * space.beta ? v / 4.5 : std::pow((v + space.alpha - 1.0) / space.alpha, 1.0 / 0.45);
        table[i] = static_cast<cmsUInt16Number>(std::lround(std::fmin(std::fmax(linear, 0.0), 1.0) * 65535.0));
    }
    return cmsBuildTabulatedToneCurve16(nullptr, curve_entries, table.data());
}

bool write_text_tag(cmsHPROFILE profile, cmsTagSignature tag, const char* text)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    bool ok = mlu && cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
    return ok;
}

std::vector<unsigned char> save(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size))
        return {};
    std::vector<unsigned char> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return {};
    return bytes;
}

// A version 2 display profile, which every colour-managed reader accepts:
// media white D65 as version 2 asks, colorants adapted to D50 (Bradford).
std::vector<unsigned char> make_profile(working_space const& space)
{
    cmsToneCurve* curve = make_curve(space);
    cmsToneCurve* curves[3] = { curve, curve, curve };
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &space.primaries, curves);
    cmsFreeToneCurve(curve);
    if (!profile)
        return {};

    cmsSetProfileVersion(profile, 2.1);
    cmsCIEXYZ white;
    cmsxyY2XYZ(&white, &d65);
    curve = make_curve(space);
    bool ok = write_text_tag(profile, cmsSigProfileDescriptionTag, space.description)
        && write_text_tag(profile, cmsSigCopyrightTag, "No copyright, use freely")
        && cmsWriteTag(profile, cmsSigMediaWhitePointTag, &white) && cmsWriteTag(profile, cmsSigRedTRCTag, curve)
        && cmsLinkTag(profile, cmsSigGreenTRCTag, cmsSigRedTRCTag)
        && cmsLinkTag(profile, cmsSigBlueTRCTag, cmsSigRedTRCTag);
    cmsFreeToneCurve(curve);
    std::vector<unsigned char> bytes = ok ? save(profile) : std::vector<unsigned char>();
    cmsCloseProfile(profile);
    if (bytes.size() < 128)
        return {};

    for (int i = 0; i < 6; ++i) {
        bytes[header_date_offset + 2 * i] = static_cast<unsigned char>(fixed_date[i] >> 8);
        bytes[header_date_offset + 2 * i + 1] = static_cast<unsigned char>(fixed_date[i] & 0xFF);
    }
    // The profile id is a checksum over the header, so it follows the date.
    profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (!profile || !cmsMD5computeID(profile)) {
        if (profile)
            cmsCloseProfile(profile);
        return {};
    }
    bytes = save(profile);
    cmsCloseProfile(profile);
    return bytes;
}

std::vector<unsigned char> read_file(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv)
{
    bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR | --check DIR\n", argv[0]);
        return 2;
    }
    std::string dir = argv[argc - 1];
    int result = 0;
    for (working_space const& space : spaces) {
        std::vector<unsigned char> bytes = make_profile(space);
        if (bytes.empty()) {
            std::fprintf(stderr, "cannot build %s\n", space.file_name);
            return 2;
        }
        std::string path = dir + "/" + space.file_name;
        if (check) {
            if (read_file(path) != bytes) {
                std::fprintf(stderr, "%s differs from the generated profile\n", path.c_str());
                result = 1;
            }
            continue;
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 2;
        }
    }
    return result;
}
