#include "hv/io/bgra_transform.h"

#include "hv/image/image_freeimage.h"
#include "support/text_file.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using profile = std::unique_ptr<void, void (*)(cmsHPROFILE)>;

profile hold(cmsHPROFILE p)
{
    return profile(p, [](cmsHPROFILE h) {
        if (h)
            cmsCloseProfile(h);
    });
}

profile resource_profile(QString const& path)
{
    QByteArray const bytes = tw_test::file_contents(path);
    return hold(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
}

// Every 24-bit colour, with alphas that vary along the way.
std::vector<uint32_t> every_colour()
{
    std::vector<uint32_t> colours(std::size_t(1) << 24);
    for (uint32_t c = 0; c < colours.size(); ++c)
        colours[c] = c | ((c * 37u) & 0xFF) << 24;
    return colours;
}

// The largest channel difference between the two runs; alpha must match.
int largest_difference(std::vector<uint32_t> const& a, std::vector<uint32_t> const& b)
{
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if ((a[i] >> 24) != (b[i] >> 24))
            return 256;
        for (int shift = 0; shift < 24; shift += 8)
            most = std::max(most, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    }
    return most;
}

void through_lcms(cmsHPROFILE from, cmsHPROFILE to, std::vector<uint32_t>& colours)
{
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_BGRA_8, to, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    cmsDoTransform(t, colours.data(), colours.data(), cmsUInt32Number(colours.size()));
    cmsDeleteTransform(t);
}

// sRGB primaries with a colour table for the perceptual intent, which Little
// CMS reads in place of the matrix and curves.
profile srgb_with_table()
{
    profile p = hold(cmsCreate_sRGBProfile());
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 2, 3, 3, nullptr);
    cmsStageSampleCLut16bit(
        table,
        [](cmsUInt16Number const in[], cmsUInt16Number out[], void*) {
            out[0] = in[1];
            out[1] = in[2];
            out[2] = in[0];
            return 1;
        },
        nullptr, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, table);
    cmsWriteTag(p.get(), cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    return p;
}

} // namespace

// The program's working spaces shown on an sRGB display, and sRGB on a wide
// gamut display: the tables do the work with Little CMS's own fixed-point
// arithmetic, and no colour comes out more than the one code value the probe
// admits from Little CMS's. Alpha is kept.
TEST(bgra_transform, matrix_shaper_pairs_stay_within_one_code_value_of_little_cms)
{
    struct pair {
        std::string name;
        profile from;
        profile to;
    };
    std::vector<pair> pairs;
    pairs.push_back({ "sRGB to sRGB", hold(cmsCreate_sRGBProfile()), hold(cmsCreate_sRGBProfile()) });
    pairs.push_back({ "Adobe RGB to sRGB", hold(hv::load_adobe_rgb_profile()), hold(cmsCreate_sRGBProfile()) });
    pairs.push_back(
        { "Rec. 709 to sRGB", resource_profile(":/data/icc/ITU-R_BT709.icc"), hold(cmsCreate_sRGBProfile()) });
    pairs.push_back(
        { "Rec. 2020 to sRGB", resource_profile(":/data/icc/ITU-R_BT2020.icc"), hold(cmsCreate_sRGBProfile()) });
    pairs.push_back({ "sRGB to Adobe RGB", hold(cmsCreate_sRGBProfile()), hold(hv::load_adobe_rgb_profile()) });

    // Fresh buffers of this size cost more than the conversions: two serve.
    std::vector<uint32_t> const colours = every_colour();
    std::vector<uint32_t> ours(colours.size());
    std::vector<uint32_t> theirs(colours.size());
    for (pair const& p : pairs) {
        ASSERT_TRUE(p.from && p.to) << p.name;
        hv::bgra_transform const transform(p.from.get(), p.to.get());
        EXPECT_TRUE(transform.tabulated()) << p.name;
        std::copy(colours.begin(), colours.end(), ours.begin());
        transform.apply(ours.data(), ours.size());
        std::copy(colours.begin(), colours.end(), theirs.begin());
        through_lcms(p.from.get(), p.to.get(), theirs);
        EXPECT_LE(largest_difference(ours, theirs), 1) << p.name;
    }

    // sRGB to itself is what the window does for files without a profile
    // and no working space: it must change nothing at all.
    hv::bgra_transform const same(pairs[0].from.get(), pairs[0].to.get());
    std::copy(colours.begin(), colours.end(), ours.begin());
    same.apply(ours.data(), ours.size());
    EXPECT_EQ(largest_difference(ours, colours), 0);
}

// Profiles the tables do not cover, and pairs where they would part from
// Little CMS by more than a code value (Adobe RGB to itself: Little CMS joins
// the curves, whose steep start the tables' 1.14 steps cannot follow), are
// left to Little CMS, byte for byte. Without two profiles nothing is
// converted.
TEST(bgra_transform, other_pairs_are_converted_by_little_cms_and_none_converts_nothing)
{
    profile const table = srgb_with_table();
    profile const srgb = hold(cmsCreate_sRGBProfile());
    profile const adobe = hold(hv::load_adobe_rgb_profile());
    std::vector<uint32_t> colours;
    for (uint32_t c = 0; c < (1u << 24); c += 4099)
        colours.push_back(c | 0x80000000u);
    for (auto const& pair : { std::make_pair(table.get(), srgb.get()), std::make_pair(adobe.get(), adobe.get()) }) {
        hv::bgra_transform const transform(pair.first, pair.second);
        ASSERT_FALSE(transform.empty());
        EXPECT_FALSE(transform.tabulated());
        std::vector<uint32_t> ours = colours;
        transform.apply(ours.data(), ours.size());
        std::vector<uint32_t> theirs = colours;
        through_lcms(pair.first, pair.second, theirs);
        EXPECT_EQ(ours, theirs);
    }

    for (hv::bgra_transform const& none :
         { hv::bgra_transform(), hv::bgra_transform(nullptr, srgb.get()), hv::bgra_transform(srgb.get(), nullptr) }) {
        EXPECT_TRUE(none.empty());
        std::vector<uint32_t> kept = colours;
        none.apply(kept.data(), kept.size());
        EXPECT_EQ(kept, colours);
    }
}
