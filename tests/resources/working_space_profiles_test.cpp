// The working-space profiles are checked against the colorimetry they claim:
// primaries and white from the profile's own matrix, and the transfer curve
// at a few code values.
#include "hv/core/qstring_stream.h"
#include "support/text_file.h"

#include <cmath>
#include <gtest/gtest.h>
#include <lcms2.h>

namespace {

struct space_case {
    const char* name;
    const char* resource;
    const char* description;
    double red_x, red_y, green_x, green_y, blue_x, blue_y;
    // Linear light of code value 0.5 and of 0.05.
    double half, toe;
};

void PrintTo(space_case const& c, std::ostream* os) { *os << c.resource; }

cmsHPROFILE open_resource(const char* path)
{
    QByteArray const bytes = tw_test::file_contents(path);
    if (bytes.isEmpty())
        return nullptr;
    return cmsOpenProfileFromMem(bytes.constData(), static_cast<cmsUInt32Number>(bytes.size()));
}

// xy chromaticity of one primary: the profile's colour in the D50 connection
// space, adapted back to D65 (Bradford, as the profile was built).
cmsCIExyY primary_xy(cmsHPROFILE profile, int channel)
{
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM to_xyz
        = cmsCreateTransform(profile, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    double rgb[3] = { 0, 0, 0 };
    rgb[channel] = 1.0;
    cmsCIEXYZ value;
    cmsDoTransform(to_xyz, rgb, &value, 1);
    cmsDeleteTransform(to_xyz);
    cmsCloseProfile(xyz);
    cmsCIExyY d65_xy = { 0.3127, 0.3290, 1.0 };
    cmsCIEXYZ d65, adapted;
    cmsxyY2XYZ(&d65, &d65_xy);
    cmsAdaptToIlluminant(&adapted, cmsD50_XYZ(), &d65, &value);
    cmsCIExyY xy;
    cmsXYZ2xyY(&xy, &adapted);
    return xy;
}

class working_space_profile : public testing::TestWithParam<space_case> { };

TEST_P(working_space_profile, matches_its_published_colorimetry)
{
    space_case const& c = GetParam();
    cmsHPROFILE profile = open_resource(c.resource);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
    EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigDisplayClass);

    cmsUInt32Number size = cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", nullptr, 0);
    std::string description(size, '\0');
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", description.data(), size);
    EXPECT_STREQ(description.c_str(), c.description);

    const double primaries[3][2] = { { c.red_x, c.red_y }, { c.green_x, c.green_y }, { c.blue_x, c.blue_y } };
    for (int channel = 0; channel < 3; ++channel) {
        cmsCIExyY xy = primary_xy(profile, channel);
        EXPECT_NEAR(xy.x, primaries[channel][0], 2e-4) << "channel " << channel;
        EXPECT_NEAR(xy.y, primaries[channel][1], 2e-4) << "channel " << channel;
    }

    // A grey of code value v has the luminance of the curve at v; white has 1.
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM to_xyz
        = cmsCreateTransform(profile, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    for (auto [code, linear] : { std::pair<double, double> { 0.5, c.half }, { 0.05, c.toe }, { 1.0, 1.0 } }) {
        double rgb[3] = { code, code, code };
        cmsCIEXYZ value;
        cmsDoTransform(to_xyz, rgb, &value, 1);
        EXPECT_NEAR(value.Y, linear, 2e-4) << "code " << code;
    }
    cmsDeleteTransform(to_xyz);
    cmsCloseProfile(xyz);
    cmsCloseProfile(profile);
}

INSTANTIATE_TEST_SUITE_P(resources, working_space_profile,
    testing::Values(space_case { "AdobeRGB1998", ":/data/icc/AdobeRGB1998.icc", "Adobe RGB (1998)", 0.64, 0.33, 0.21,
                        0.71, 0.15, 0.06, std::pow(0.5, 563.0 / 256.0), std::pow(0.05, 563.0 / 256.0) },
        space_case { "BT709", ":/data/icc/ITU-R_BT709.icc", "ITU-R BT.709", 0.64, 0.33, 0.30, 0.60, 0.15, 0.06,
            std::pow(0.599 / 1.099, 1.0 / 0.45), 0.05 / 4.5 },
        space_case { "BT2020", ":/data/icc/ITU-R_BT2020.icc", "ITU-R BT.2020", 0.708, 0.292, 0.170, 0.797, 0.131, 0.046,
            std::pow((0.5 + 0.09929682680944) / 1.09929682680944, 1.0 / 0.45), 0.05 / 4.5 }),
    [](testing::TestParamInfo<space_case> const& info) { return std::string(info.param.name); });

// The telling case of a working-space conversion: sRGB's pure green lies
// inside Adobe RGB, at about (144, 255, 60).
TEST(working_space_profile, srgb_green_in_adobe_rgb)
{
    cmsHPROFILE adobe = open_resource(":/data/icc/AdobeRGB1998.icc");
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_8, adobe, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    unsigned char in[3] = { 0, 255, 0 }, out[3];
    cmsDoTransform(t, in, out, 1);
    EXPECT_NEAR(out[0], 144, 1);
    EXPECT_EQ(out[1], 255);
    EXPECT_NEAR(out[2], 60, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(adobe);
}

} // namespace
