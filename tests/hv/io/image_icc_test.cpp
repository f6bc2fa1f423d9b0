#include "hv/image/image_freeimage.h"
#include "hv/image/image_unified.h"
#include "support/icc_bytes.h"
#include "support/stream_capture.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <QFile>

#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

struct profile {
    cmsHPROFILE handle;
    explicit profile(cmsHPROFILE h) : handle(h) {}
    ~profile()
    {
        if (handle)
            cmsCloseProfile(handle);
    }
    profile(profile const&) = delete;
    profile& operator=(profile const&) = delete;
};

// A 32-bit image whose profile is sRGB, as loading leaves one.
hv::image_unified<hv::image_freeimage> srgb_image(int w, int h, hv::pixel_argb colour)
{
    hv::image_unified<hv::image_freeimage> img(w, h, true);
    img.impl = hv::image_freeimage(w, h, colour);
    profile srgb(cmsCreate_sRGBProfile());
    img.impl.set_icc_profile(srgb.handle);
    return img;
}

void expect_near_argb(hv::pixel_argb got, int a, int r, int g, int b)
{
    EXPECT_EQ(got.a(), a);
    EXPECT_NEAR(got.r(), r, 1);
    EXPECT_NEAR(got.g(), g, 1);
    EXPECT_NEAR(got.b(), b, 1);
}

} // namespace

TEST(image_icc, srgb_green_converted_in_place_to_adobe_rgb_keeps_alpha)
{
    profile adobe(hv::load_adobe_rgb_profile());
    ASSERT_TRUE(adobe.handle);
    std::vector<cmsHPROFILE> targets{adobe.handle};
    // The profile a colour-managed system ships is an independent reference
    // for our built-in one.
    QFile reference("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    profile shipped(nullptr);
    if (reference.open(QIODevice::ReadOnly)) {
        QByteArray bytes = reference.readAll();
        shipped.handle = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
        targets.push_back(shipped.handle);
    }
    for (cmsHPROFILE target : targets) {
        auto img = srgb_image(3, 2, hv::pixel_argb(0x4D00FF00));
        img.impl.get(2, 1) = 0x12FFFFFFu;
        img.impl.create_transform(target);
        img.apply_icc_profile(img.impl.get_icc_profile_transform());
        expect_near_argb(img.impl.get(0, 0), 0x4D, 144, 255, 60);
        expect_near_argb(img.impl.get(2, 1), 0x12, 255, 255, 255);

        img.apply_icc_profile(img.impl.get_icc_profile_transform_reverse());
        expect_near_argb(img.impl.get(1, 1), 0x4D, 0, 255, 0);
    }
}

TEST(image_icc, apply_checks_depth_and_reports_missing_transform)
{
    hv::image_unified<hv::image_freeimage> grey;
    grey.impl = hv::image_freeimage(2, 2, hv::pixel_w(5));
    profile srgb(cmsCreate_sRGBProfile());
    grey.impl.set_icc_profile(srgb.handle);
    try {
        grey.apply_icc_profile(grey.impl.get_icc_profile_transform());
        FAIL() << "no assertion";
    } catch (std::string const& text) {
        EXPECT_NE(text.find("\"bytes_per_pixel()==4\""), std::string::npos) << text;
    }

    auto img = srgb_image(2, 2, hv::pixel_argb(0xFF336699));
    tw_test::stream_capture err(std::cerr);
    img.apply_icc_profile(nullptr);
    EXPECT_EQ(err.text.str(), "apply_icc_profile No icc_profile_transform\n");
    EXPECT_EQ(img.impl.get(1, 1).value, 0xFF336699u);
}

TEST(image_icc, create_transform_reports_null_profiles_and_drops_the_old_pair)
{
    profile srgb(cmsCreate_sRGBProfile());
    struct {
        bool from_null;
        char const* message;
    } const cases[] = {
        {false, "create_transform to_profile is nullptr. Can't create transform!\n"},
        {true, "create_transform from_profile is nullptr. Can't create transform!\n"},
    };
    for (auto const& c : cases) {
        auto img = srgb_image(2, 2, hv::pixel_argb(0xFF000000));
        ASSERT_TRUE(img.impl.get_icc_profile_transform());
        tw_test::stream_capture err(std::cerr);
        img.impl.create_transform(c.from_null ? nullptr : img.impl.get_icc_profile_handle(),
                                  c.from_null ? srgb.handle : nullptr, 0);
        EXPECT_EQ(err.text.str(), c.message);
        EXPECT_EQ(img.impl.get_icc_profile_transform(), nullptr);
        EXPECT_EQ(img.impl.get_icc_profile_transform_reverse(), nullptr);
    }
}

TEST(image_icc, transform_pixel_format_follows_the_bitmap_depth)
{
    profile srgb(cmsCreate_sRGBProfile());
    auto img = srgb_image(2, 2, hv::pixel_argb(0xFF000000));
    img.impl.convert_to_64_bits();
    img.impl.create_transform(srgb.handle);
    EXPECT_EQ(cmsGetTransformInputFormat(img.impl.get_icc_profile_transform()), cmsUInt32Number(TYPE_RGBA_16));
    img.impl.convert_to_32_bits();
    img.impl.create_transform(srgb.handle);
    EXPECT_EQ(cmsGetTransformInputFormat(img.impl.get_icc_profile_transform()), cmsUInt32Number(TYPE_BGRA_8));
    EXPECT_EQ(cmsGetTransformOutputFormat(img.impl.get_icc_profile_transform_reverse()) & ~cmsUInt32Number(OPTIMIZED_SH(1)),
              cmsUInt32Number(TYPE_BGRA_8));

    img.impl.create_dummy_transform();
    img.impl.get(0, 0) = 0x80123456u;
    img.apply_icc_profile(img.impl.get_icc_profile_transform());
    EXPECT_EQ(img.impl.get(0, 0).value, 0x80123456u);
}

TEST(image_icc, set_icc_profile_from_own_handle_and_own_record_keeps_the_profile)
{
    auto img = srgb_image(2, 2, hv::pixel_argb(0xFF000000));
    std::vector<unsigned char> const before = tw_test::icc_blob(img.impl);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before, tw_test::profile_bytes(img.impl.get_icc_profile_handle()));

    img.impl.set_icc_profile(img.impl.get_icc_profile_handle());
    EXPECT_EQ(tw_test::icc_blob(img.impl), before);
    ASSERT_TRUE(img.impl.get_icc_profile_handle());
    EXPECT_EQ(tw_test::profile_bytes(img.impl.get_icc_profile_handle()), before);

    img.impl.set_icc_profile(img.impl.get_icc_profile());
    EXPECT_EQ(tw_test::icc_blob(img.impl), before);
    EXPECT_TRUE(img.impl.get_icc_profile_transform());

    img.impl.copy_impl_details(img.impl);
    EXPECT_EQ(tw_test::icc_blob(img.impl), before);
}

TEST(image_icc, removing_the_profile_keeps_the_transform_pair)
{
    for (bool by_record : {true, false}) {
        auto img = srgb_image(2, 2, hv::pixel_argb(0xFF000000));
        void* forward = img.impl.get_icc_profile_transform();
        if (by_record)
            img.impl.set_icc_profile(static_cast<FIICCPROFILE*>(nullptr));
        else
            img.impl.set_icc_profile(static_cast<void*>(nullptr));
        EXPECT_EQ(img.impl.get_icc_profile_handle(), nullptr);
        EXPECT_TRUE(tw_test::icc_blob(img.impl).empty());
        EXPECT_EQ(img.impl.get_icc_profile_transform(), forward);
    }
}

TEST(image_icc, profile_is_d50_reads_the_header_illuminant_exactly)
{
    hv::image_freeimage bare(2, 2, hv::pixel_argb(0));
    EXPECT_FALSE(bare.profile_is_d50());

    auto img = srgb_image(2, 2, hv::pixel_argb(0));
    EXPECT_TRUE(img.impl.profile_is_d50());

    for (int component = 0; component < 3; ++component) {
        std::vector<unsigned char> bytes = tw_test::icc_blob(img.impl);
        ++bytes[68 + 4 * component + 3];
        FIICCPROFILE record{0, unsigned(bytes.size()), bytes.data()};
        hv::image_freeimage changed(2, 2, hv::pixel_argb(0));
        changed.set_icc_profile(&record);
        ASSERT_TRUE(changed.get_icc_profile_handle());
        EXPECT_FALSE(changed.profile_is_d50()) << component;
    }

    unsigned char tiny[16] = {};
    FIICCPROFILE short_record{0, sizeof tiny, tiny};
    hv::image_freeimage truncated(2, 2, hv::pixel_argb(0));
    tw_test::stream_capture err(std::cerr);
    truncated.set_icc_profile(&short_record);
    EXPECT_FALSE(truncated.profile_is_d50());
}

TEST(image_icc, copies_build_their_own_transforms_to_srgb)
{
    profile adobe(hv::load_adobe_rgb_profile());
    auto img = srgb_image(1, 1, hv::pixel_argb(0xFF00FF00));
    img.exif_tags["Orientation"] = "Horizontal (normal)";
    img.is_jpeg = true;
    img.impl.create_transform(adobe.handle);

    auto copy = img;
    EXPECT_TRUE(copy.is_jpeg);
    EXPECT_EQ(copy.exif_tags, img.exif_tags);
    ASSERT_TRUE(copy.impl.get_icc_profile_transform());
    EXPECT_NE(copy.impl.get_icc_profile_transform(), img.impl.get_icc_profile_transform());
    EXPECT_NE(copy.impl.get_icc_profile_handle(), img.impl.get_icc_profile_handle());
    copy.apply_icc_profile(copy.impl.get_icc_profile_transform());
    expect_near_argb(copy.impl.get(0, 0), 0xFF, 0, 255, 0);

    hv::image_unified<hv::image_freeimage> assigned;
    assigned = img;
    ASSERT_TRUE(assigned.impl.get_icc_profile_transform());
    assigned.apply_icc_profile(assigned.impl.get_icc_profile_transform());
    expect_near_argb(assigned.impl.get(0, 0), 0xFF, 0, 255, 0);

    img.apply_icc_profile(img.impl.get_icc_profile_transform());
    expect_near_argb(img.impl.get(0, 0), 0xFF, 144, 255, 60);
}

// Pictures opened one after another mostly share their profile: they share
// the transforms built for it too, which outlive the image that built them.
TEST(image_icc, images_of_one_profile_and_depth_share_their_transforms)
{
    auto first = srgb_image(2, 2, hv::pixel_argb(0xFF000000));
    void* const shared = first.impl.get_icc_profile_transform();
    ASSERT_TRUE(shared);

    // The same profile made on another day.
    std::vector<unsigned char> blob = tw_test::icc_blob(first.impl);
    ASSERT_GT(blob.size(), 36u);
    blob[25] ^= 1;
    profile dated(cmsOpenProfileFromMem(blob.data(), cmsUInt32Number(blob.size())));
    hv::image_unified<hv::image_freeimage> second(3, 3, true);
    second.impl = hv::image_freeimage(3, 3, hv::pixel_argb(0xFF20C040));
    second.impl.set_icc_profile(dated.handle);
    EXPECT_EQ(second.impl.get_icc_profile_transform(), shared);
    EXPECT_EQ(second.impl.get_icc_profile_transform_reverse(), first.impl.get_icc_profile_transform_reverse());

    profile adobe(hv::load_adobe_rgb_profile());
    hv::image_unified<hv::image_freeimage> other = srgb_image(2, 2, hv::pixel_argb(0xFF000000));
    other.impl.create_transform(adobe.handle);
    EXPECT_NE(other.impl.get_icc_profile_transform(), shared);
    profile srgb(cmsCreate_sRGBProfile());
    other.impl.convert_to_64_bits();
    other.impl.create_transform(srgb.handle);
    ASSERT_TRUE(other.impl.get_icc_profile_transform());
    EXPECT_NE(other.impl.get_icc_profile_transform(), shared);

    first = hv::image_unified<hv::image_freeimage>();
    second.apply_icc_profile(second.impl.get_icc_profile_transform());
    expect_near_argb(second.impl.get(1, 1), 0xFF, 0x20, 0xC0, 0x40);
}

TEST(image_icc, assigning_a_profile_less_image_drops_profile_and_transforms)
{
    auto img = srgb_image(2, 2, hv::pixel_argb(0xFF000000));
    ASSERT_TRUE(img.impl.get_icc_profile_transform());
    hv::image_unified<hv::image_freeimage> plain(3, 3, true);
    img = plain;
    EXPECT_EQ(img.width(), 3);
    EXPECT_EQ(img.impl.get_icc_profile_handle(), nullptr);
    EXPECT_EQ(img.impl.get_icc_profile_transform(), nullptr);
    EXPECT_EQ(img.impl.get_icc_profile_transform_reverse(), nullptr);
}

TEST(image_icc, crossbreed_transform_writes_only_its_own_buffer)
{
    profile srgb(cmsCreate_sRGBProfile());
    profile adobe(hv::load_adobe_rgb_profile());
    cmsHTRANSFORM to_adobe = cmsCreateTransform(srgb.handle, TYPE_BGRA_8, adobe.handle, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    hv::image_unified<hv::image_crossbreed> original(2, 2, false);
    original.impl.fill(0xFF00FF00u);
    hv::image_unified<hv::image_crossbreed> shared(1, 1, false);
    shared = original;
    shared.apply_icc_profile(to_adobe);
    cmsDeleteTransform(to_adobe);
    EXPECT_EQ(original.impl.pixel(1, 1), 0xFF00FF00u);
    expect_near_argb(shared.impl.get(1, 1), 0xFF, 144, 255, 60);
}

TEST(image_icc, fixed_point_helpers)
{
    EXPECT_EQ(hv::cmsAdjustEndianess32(0x11223344u), 0x44332211u);
    struct {
        double value;
        int fixed;
    } const cases[] = {{1.0, 0x10000}, {0.9642, 63190}, {-1.5, -98304}, {0.0, 0}, {0.82491, 54061}};
    for (auto const& c : cases) {
        EXPECT_EQ(hv::cmsDoubleTo15Fixed16(c.value), c.fixed) << c.value;
        EXPECT_NEAR(hv::cms15Fixed16toDouble(c.fixed), c.value, 1.0 / 65536) << c.value;
    }
}
