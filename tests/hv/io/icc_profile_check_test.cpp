// The check of embedded ICC profiles made before Little CMS reads them:
// profiles as their makers write them pass, and a text tag that states more
// records than it holds keeps its profile from Little CMS and from the
// loaded image.
#include "hv/io/icc_profile_check.h"

#include "hv/image/image_freeimage.h"
#include "hv/io/monitor_profile_helper.h"
#include "support/address_space.h"
#include "support/icc_bytes.h"
#include "support/text_file.h"

#include <FreeImage.h>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <vector>

namespace {

uint32_t be32(unsigned char const* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The sRGB profile whose description states `records` text records.
std::vector<unsigned char> with_description_records(uint32_t records)
{
    std::vector<unsigned char> bytes = tw_test::srgb_bytes();
    for (uint32_t i = 0; i < be32(&bytes[128]); ++i) {
        unsigned char const* const entry = &bytes[132 + 12 * i];
        if (be32(entry) != 0x64657363) // "desc"
            continue;
        unsigned char* const count = &bytes[be32(entry + 4) + 8];
        for (int b = 0; b < 4; ++b)
            count[b] = static_cast<unsigned char>(records >> (24 - 8 * b));
    }
    return bytes;
}

bool sound(std::vector<unsigned char> const& bytes) { return hv::icc_profile_is_sound(bytes.data(), bytes.size()); }

bool sound(QByteArray const& bytes)
{
    return hv::icc_profile_is_sound(reinterpret_cast<unsigned char const*>(bytes.constData()), size_t(bytes.size()));
}

} // namespace

TEST(icc_profile_check, profiles_as_written_are_sound_and_a_text_tag_beyond_its_size_is_not)
{
    EXPECT_TRUE(sound(tw_test::srgb_bytes()));
    EXPECT_TRUE(sound(with_description_records(1)));
    for (char const* file : { "/usr/share/color/icc/colord/AdobeRGB1998.icc", "/usr/share/color/icc/colord/sRGB.icc",
             "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc" })
        EXPECT_TRUE(sound(tw_test::file_contents(file))) << file;
    EXPECT_FALSE(sound(with_description_records(10)));
    EXPECT_FALSE(sound(with_description_records(0x00F00000)));
    EXPECT_TRUE(sound(std::vector<unsigned char>(40, 0)));
}

// An image whose profile's description states 15 million records loads at
// once, with the sRGB profile in place of its own: Little CMS would have
// reserved and cleared 180 MB for the records before finding none.
TEST(icc_profile_check, an_image_with_such_a_profile_loads_without_it)
{
    QTemporaryDir dir;
    QString const path = dir.filePath("damaged-profile.tif");
    std::vector<unsigned char> profile = with_description_records(0x00F00000);
    FIBITMAP* dib = FreeImage_Allocate(8, 8, 24);
    FreeImage_CreateICCProfile(dib, profile.data(), long(profile.size()));
    ASSERT_TRUE(FreeImage_Save(FIF_TIFF, dib, QFile::encodeName(path).constData(), 0));
    FreeImage_Unload(dib);

    tw_test::memory_peak peak;
    ASSERT_TRUE(peak.restart());
    testing::internal::CaptureStdout();
    hv::image_freeimage image;
    image.load(path, {});
    std::string const said = testing::internal::GetCapturedStdout();
    long const growth = peak.growth_kb();
    ASSERT_TRUE(image);
    EXPECT_EQ(image.width(), 8);
    EXPECT_NE(said.find("has a damaged embedded ICC profile, which is left out."), std::string::npos) << said;
    EXPECT_LT(growth, 16 * 1024);
    cmsHPROFILE const srgb = cmsCreate_sRGBProfile();
    EXPECT_EQ(hv::monitor_profile_helper::get_profile_description(image.get_icc_profile_handle()),
        hv::monitor_profile_helper::get_profile_description(srgb));
    cmsCloseProfile(srgb);
}
