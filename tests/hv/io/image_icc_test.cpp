/*
 * Tests the colour management of hv::image_freeimage and hv::image_unified. It checks that Little
 * CMS transform pairs (forward and reverse) are built from an image's ICC profile, applied to
 * pixels in place, dropped or kept as profiles change, and shared between images whose profile and
 * depth match. The usual order is: set_icc_profile, which gives the image its profile and a
 * transform pair; then create_transform to a target profile, which replaces the pair; then
 * apply_icc_profile with the forward or the reverse transform. Helpers build an sRGB-tagged 32-bit
 * image, compare channels within one step, and open files into a working space while computing the
 * expected pixels straight from Little CMS.
 */
#include "hv/image/image_freeimage.h"
#include "hv/image/image_unified.h"
#include "support/exiftool_files.h"
#include "support/icc_bytes.h"
#include "support/stream_capture.h"
#include "support/text_file.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <numeric>
#include <vector>

namespace {

// Registers the exiftool environment at static initialisation, before any test runs; gtest takes
// ownership of the environment object.
testing::Environment* const exiftool_env = testing::AddGlobalTestEnvironment(new tw_test::exiftool_environment);

// Owns one Little CMS profile handle and closes it on destruction unless it is null. Copying is
// deleted so a handle is never closed twice; the handle may still be reassigned while it is null.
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
    // Replaces the bitmap with a w by h one filled with colour.
    img.impl = hv::image_freeimage(w, h, colour);
    // The handle is closed when srgb leaves scope at return, yet later tests use the image's
    // profile and transforms, so the image keeps them without this handle.
    profile srgb(cmsCreate_sRGBProfile());
    img.impl.set_icc_profile(srgb.handle);
    return img;
}

// Alpha must match exactly, because conversion must not touch it; colour channels may be off by
// one step of rounding.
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
    // Starts null, so the destructor skips it when the reference file is absent.
    profile shipped(nullptr);
    if (reference.open(QIODevice::ReadOnly)) {
        QByteArray bytes = reference.readAll();
        shipped.handle = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
        targets.push_back(shipped.handle);
    }
    for (cmsHPROFILE target : targets) {
        // Pure green at alpha 0x4D.
        auto img = srgb_image(3, 2, hv::pixel_argb(0x4D00FF00));
        // A white pixel at alpha 0x12 checks that white stays white and that a different alpha
        // also survives.
        img.impl.get(2, 1) = 0x12FFFFFFu;
        // The one-argument form builds the pair from the image's own profile (sRGB) to target.
        img.impl.create_transform(target);
        img.apply_icc_profile(img.impl.get_icc_profile_transform());
        // sRGB green in Adobe RGB comes out near 144, 255, 60, and alpha stays 0x4D.
        expect_near_argb(img.impl.get(0, 0), 0x4D, 144, 255, 60);
        expect_near_argb(img.impl.get(2, 1), 0x12, 255, 255, 255);

        // Pixel (1,1) goes forward and then back, so it should return to green within rounding.
        img.apply_icc_profile(img.impl.get_icc_profile_transform_reverse());
        expect_near_argb(img.impl.get(1, 1), 0x4D, 0, 255, 0);
    }
}

TEST(image_icc, apply_checks_depth_and_reports_missing_transform)
{
    hv::image_unified<hv::image_freeimage> grey;
    // A 2 by 2 bitmap whose pixel type is not 32-bit ARGB.
    grey.impl = hv::image_freeimage(2, 2, hv::pixel_w(5));
    profile srgb(cmsCreate_sRGBProfile());
    grey.impl.set_icc_profile(srgb.handle);
    try {
        // apply_icc_profile rejects any depth other than 4 bytes per pixel by throwing a
        // std::string that quotes the failed condition.
        grey.apply_icc_profile(grey.impl.get_icc_profile_transform());
        FAIL() << "no assertion";
    } catch (std::string const& text) {
        EXPECT_NE(text.find("\"bytes_per_pixel()==4\""), std::string::npos) << text;
    }

    auto img = srgb_image(2, 2, hv::pixel_argb(0xFF336699));
    tw_test::stream_capture err(std::cerr);
    // A null transform is only reported on stderr; the pixels must stay exactly as they were.
    img.apply_icc_profile(nullptr);
    EXPECT_EQ(err.text.str(), "apply_icc_profile No icc_profile_transform\n");
    EXPECT_EQ(img.impl.get(1, 1).value, 0xFF336699u);
}

// For each case, one side is null: the message names that side, and the pair built earlier by
// srgb_image is dropped rather than kept.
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
        // Proves a pair exists beforehand, so the null checks below show it was removed.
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
    // A 64-bit bitmap gets 16-bit RGBA transforms, while a 32-bit one gets 8-bit BGRA.
    EXPECT_EQ(cmsGetTransformInputFormat(img.impl.get_icc_profile_transform()), cmsUInt32Number(TYPE_RGBA_16));
    img.impl.convert_to_32_bits();
    img.impl.create_transform(srgb.handle);
    EXPECT_EQ(cmsGetTransformInputFormat(img.impl.get_icc_profile_transform()), cmsUInt32Number(TYPE_BGRA_8));
    // The OPTIMIZED_SH bit is masked off so that only the pixel layout of the reverse transform is
    // compared.
    EXPECT_EQ(cmsGetTransformOutputFormat(img.impl.get_icc_profile_transform_reverse()) & ~cmsUInt32Number(OPTIMIZED_SH(1)),
              cmsUInt32Number(TYPE_BGRA_8));

    // The dummy transform must leave every byte unchanged, including a half-transparent pixel.
    img.impl.create_dummy_transform();
    img.impl.get(0, 0) = 0x80123456u;
    img.apply_icc_profile(img.impl.get_icc_profile_transform());
    EXPECT_EQ(img.impl.get(0, 0).value, 0x80123456u);
}

// Passing the image its own handle, its own FIICCPROFILE record, or its own details aliases source
// and destination; in each case the stored profile bytes must survive unchanged.
TEST(image_icc, set_icc_profile_from_own_handle_and_own_record_keeps_the_profile)
{
    auto img = srgb_image(2, 2, hv::pixel_argb(0xFF000000));
    // icc_blob gives the profile bytes stored in the bitmap, which match the serialised handle.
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
    // Both overloads of set_icc_profile with null are tried; the static_cast selects which one is
    // called.
    for (bool by_record : {true, false}) {
        auto img = srgb_image(2, 2, hv::pixel_argb(0xFF000000));
        void* forward = img.impl.get_icc_profile_transform();
        if (by_record)
            img.impl.set_icc_profile(static_cast<FIICCPROFILE*>(nullptr));
        else
            img.impl.set_icc_profile(static_cast<void*>(nullptr));
        EXPECT_EQ(img.impl.get_icc_profile_handle(), nullptr);
        EXPECT_TRUE(tw_test::icc_blob(img.impl).empty());
        // The profile is gone, but the transform pair built for it is left in place.
        EXPECT_EQ(img.impl.get_icc_profile_transform(), forward);
    }
}

TEST(image_icc, profile_is_d50_reads_the_header_illuminant_exactly)
{
    hv::image_freeimage bare(2, 2, hv::pixel_argb(0));
    // An image with no profile is not D50.
    EXPECT_FALSE(bare.profile_is_d50());

    auto img = srgb_image(2, 2, hv::pixel_argb(0));
    EXPECT_TRUE(img.impl.profile_is_d50());

    // Bytes 68 to 79 of an ICC header hold the illuminant as three big-endian s15Fixed16 numbers.
    // Incrementing the last byte of one component changes it by 1/65536, which must already make
    // the test false.
    for (int component = 0; component < 3; ++component) {
        std::vector<unsigned char> bytes = tw_test::icc_blob(img.impl);
        ++bytes[68 + 4 * component + 3];
        FIICCPROFILE record{0, unsigned(bytes.size()), bytes.data()};
        hv::image_freeimage changed(2, 2, hv::pixel_argb(0));
        changed.set_icc_profile(&record);
        ASSERT_TRUE(changed.get_icc_profile_handle());
        EXPECT_FALSE(changed.profile_is_d50()) << component;
    }

    // Sixteen bytes are too short for a profile header; stderr is captured only to keep any
    // messages out of the output, and the result must be false.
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
    // The original's transform now goes to Adobe RGB.
    img.impl.create_transform(adobe.handle);

    // A copy keeps the flags and EXIF tags but gets its own profile handle and its own transform,
    // and that transform goes to sRGB, not to the original's target.
    auto copy = img;
    EXPECT_TRUE(copy.is_jpeg);
    EXPECT_EQ(copy.exif_tags, img.exif_tags);
    ASSERT_TRUE(copy.impl.get_icc_profile_transform());
    EXPECT_NE(copy.impl.get_icc_profile_transform(), img.impl.get_icc_profile_transform());
    EXPECT_NE(copy.impl.get_icc_profile_handle(), img.impl.get_icc_profile_handle());
    copy.apply_icc_profile(copy.impl.get_icc_profile_transform());
    // sRGB to sRGB, so green stays green.
    expect_near_argb(copy.impl.get(0, 0), 0xFF, 0, 255, 0);

    hv::image_unified<hv::image_freeimage> assigned;
    assigned = img;
    ASSERT_TRUE(assigned.impl.get_icc_profile_transform());
    assigned.apply_icc_profile(assigned.impl.get_icc_profile_transform());
    expect_near_argb(assigned.impl.get(0, 0), 0xFF, 0, 255, 0);

    // The original's transform was not replaced by copying: it still converts green to Adobe RGB.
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
    // Byte 25 lies in the header's creation date (bytes 24 to 35), so the bytes differ only in the
    // date; size is checked above so the index is in range.
    blob[25] ^= 1;
    profile dated(cmsOpenProfileFromMem(blob.data(), cmsUInt32Number(blob.size())));
    hv::image_unified<hv::image_freeimage> second(3, 3, true);
    second.impl = hv::image_freeimage(3, 3, hv::pixel_argb(0xFF20C040));
    second.impl.set_icc_profile(dated.handle);
    // The dated profile gets the very same forward and reverse transforms as the first image.
    EXPECT_EQ(second.impl.get_icc_profile_transform(), shared);
    EXPECT_EQ(second.impl.get_icc_profile_transform_reverse(), first.impl.get_icc_profile_transform_reverse());

    profile adobe(hv::load_adobe_rgb_profile());
    hv::image_unified<hv::image_freeimage> other = srgb_image(2, 2, hv::pixel_argb(0xFF000000));
    // A different target gives a different transform.
    other.impl.create_transform(adobe.handle);
    EXPECT_NE(other.impl.get_icc_profile_transform(), shared);
    profile srgb(cmsCreate_sRGBProfile());
    // The same sRGB target at 64-bit depth must not reuse the 32-bit transform, because depth is
    // part of what is shared.
    other.impl.convert_to_64_bits();
    other.impl.create_transform(srgb.handle);
    ASSERT_TRUE(other.impl.get_icc_profile_transform());
    EXPECT_NE(other.impl.get_icc_profile_transform(), shared);

    // Destroying the first image must leave the shared transform usable by the second.
    first = hv::image_unified<hv::image_freeimage>();
    second.apply_icc_profile(second.impl.get_icc_profile_transform());
    // sRGB to sRGB keeps 0x20, 0xC0, 0x40 within rounding.
    expect_near_argb(second.impl.get(1, 1), 0xFF, 0x20, 0xC0, 0x40);
}

// Profiles Little CMS builds keep their numbers exact, and their bytes round
// them: two whose bytes are the same convert differently at 16 bits when a
// curve's gamma differs by a millionth. They share their transforms only
// when their numbers are the same too.
TEST(image_icc, built_profiles_share_transforms_only_when_their_numbers_are_the_same)
{
    // Builds an RGB profile with a 6504 K white point, fixed primaries and one gamma curve for all
    // three channels; the curve is freed once the profile is made.
    auto const built = [](double gamma) {
        cmsCIExyY white;
        cmsWhitePointFromTemp(&white, 6504);
        cmsCIExyYTRIPLE const primaries = { { 0.64, 0.33, 1 }, { 0.3, 0.6, 1 }, { 0.15, 0.06, 1 } };
        cmsToneCurve* const curve = cmsBuildGamma(nullptr, gamma);
        cmsToneCurve* const curves[3] = { curve, curve, curve };
        cmsHPROFILE const made = cmsCreateRGBProfile(&white, &primaries, curves);
        cmsFreeToneCurve(curve);
        return made;
    };
    // Without the date they were made and their ID.
    auto const undated = [](cmsHPROFILE handle) {
        std::vector<unsigned char> bytes = tw_test::profile_bytes(handle);
        // Zeroes the header's creation date (bytes 24 to 35) and its profile ID (bytes 84 to 99).
        std::fill(bytes.begin() + 24, bytes.begin() + 36, 0);
        std::fill(bytes.begin() + 84, bytes.begin() + 100, 0);
        return bytes;
    };
    profile const first(built(2.2));
    profile const same(built(2.2));
    profile const nearly(built(2.2 + 1e-6));
    // A gamma change of 1e-6 must vanish in the serialised bytes, or the test would not show what
    // it claims.
    ASSERT_EQ(undated(first.handle), undated(nearly.handle));
    profile const srgb(cmsCreate_sRGBProfile());

    std::vector<void*> transforms;
    std::vector<hv::image_freeimage> images;
    for (profile const* from : { &first, &same, &nearly }) {
        images.emplace_back(2, 2, hv::pixel_argb(0xFF000000));
        // 64-bit depth gives 16-bit transforms, where the difference in gamma shows.
        images.back().convert_to_64_bits();
        images.back().create_transform(from->handle, srgb.handle, 0);
        transforms.push_back(images.back().get_icc_profile_transform());
        ASSERT_TRUE(transforms.back());
    }
    EXPECT_EQ(transforms[1], transforms[0]);
    EXPECT_NE(transforms[2], transforms[0]);
}

namespace {

// A picture opened and converted to the working space as the window does it
// (8-bit pictures) or at its own depth, and its pixels as its own profile's
// transform into the working space gives them.
struct opened {
    // Bytes per pixel after opening: 4 for 8-bit files, 8 for 16-bit ones.
    int bytes_per_pixel;
    // The forward transform that create_transform built, so later opens can be compared by
    // pointer.
    void* to_working;
    // Pixels after the application's own conversion.
    std::vector<unsigned char> pixels;
    // Pixels from a transform made directly with Little CMS, used as the reference.
    std::vector<unsigned char> by_own_profile;
};

// Joins the rows using only width times bytes_per_pixel bytes from each, so row padding never
// enters a comparison.
std::vector<unsigned char> pixels_of(hv::image_unified<hv::image_freeimage> const& img)
{
    std::vector<unsigned char> pixels;
    for (int y = 0; y < img.height(); ++y)
        pixels.insert(pixels.end(), img.row(y), img.row(y) + img.width() * img.bytes_per_pixel());
    return pixels;
}

opened open_in_working_space(QString const& file, cmsHPROFILE working)
{
    // Loading prints to stdout; the output is captured and discarded.
    testing::internal::CaptureStdout();
    hv::image_unified<hv::image_freeimage> img(file, false, false, true);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(img.impl) << file.toStdString();
    if (img.bytes_per_pixel() != 8)
        img.impl.convert_to_32_bits();
    opened o { img.bytes_per_pixel(), nullptr, {}, {} };

    // Copied before conversion so the reference starts from the loaded pixels.
    hv::image_unified<hv::image_freeimage> own = img;
    cmsUInt32Number const format = o.bytes_per_pixel == 8 ? TYPE_RGBA_16 : TYPE_BGRA_8;
    cmsHTRANSFORM const transform
        = cmsCreateTransform(img.impl.get_icc_profile_handle(), format, working, format, INTENT_PERCEPTUAL, 0);
    // Converts in place, row by row, with bytes_per_line as both the input and the output stride.
    cmsDoTransformLineStride(transform, own.impl.data_ptr(), own.impl.data_ptr(), cmsUInt32Number(own.width()),
        cmsUInt32Number(own.height()), cmsUInt32Number(own.bytes_per_line()), cmsUInt32Number(own.bytes_per_line()), 0,
        0);
    cmsDeleteTransform(transform);
    o.by_own_profile = pixels_of(own);

    img.impl.create_transform(working);
    o.to_working = img.impl.get_icc_profile_transform();
    // 32-bit pictures go through apply_icc_profile and are then tagged with the working profile,
    // as the window does; 64-bit pictures are converted with apply_transform_in_place.
    if (o.bytes_per_pixel == 4) {
        img.apply_icc_profile(o.to_working);
        img.impl.set_icc_profile(static_cast<void*>(working));
    } else {
        hv::apply_transform_in_place(
            o.to_working, img.impl.data_ptr(), img.width(), img.height(), img.bytes_per_line(), 0);
    }
    o.pixels = pixels_of(img);
    return o;
}

long differing(std::vector<unsigned char> const& a, std::vector<unsigned char> const& b)
{
    // Returns -1 when the sizes differ, so a length mismatch can never pass as zero differences.
    if (a.size() != b.size())
        return -1;
    // Adds one for each position whose bytes differ: {1,2,3} against {1,5,3} gives 1.
    return long(std::inner_product(a.begin(), a.end(), b.begin(), 0L, std::plus<>(), std::not_equal_to<>()));
}

} // namespace

// A picture without a profile has Little CMS's built-in sRGB, exact, and a
// file saved from one carries it as bytes, its numbers rounded: the two
// write the same bytes but convert differently. So do a picture's own sRGB
// and the built-in one a picture of a D65 profile is converted to as it
// loads. Each picture converts by its own profile whatever was opened
// before it, and pictures of one profile share their transforms.
TEST(image_icc, a_picture_converts_by_its_own_profile_whatever_was_opened_before)
{
    QTemporaryDir dir;
    QString const images = TW_TEST_DATA_DIR "/images/";
    // Source of every test file; it is unloaded once the TIFFs have been written.
    FIBITMAP* const noise = FreeImage_Load(FIF_PNG, (images + "png-noise-without-profile.png").toUtf8().constData());
    ASSERT_TRUE(noise);
    std::vector<unsigned char> const d65 = tw_test::d65_srgb_bytes();
    // The noise as a TIFF of the depth, with the profile given.
    auto const tiff = [&](QString const& name, int bits, std::vector<unsigned char> const& profile) {
        // A 16-bit request converts to RGB16; otherwise the bitmap is cloned so that noise stays
        // unchanged.
        FIBITMAP* const dib = bits == 16 ? FreeImage_ConvertToRGB16(noise) : FreeImage_Clone(noise);
        // An empty profile writes a TIFF with no ICC record.
        if (!profile.empty())
            FreeImage_CreateICCProfile(dib, const_cast<unsigned char*>(profile.data()), long(profile.size()));
        QString const file = dir.filePath(name);
        EXPECT_TRUE(FreeImage_Save(FIF_TIFF, dib, file.toUtf8().constData()));
        FreeImage_Unload(dib);
        return file;
    };
    struct depth {
        int bits;
        QString none;
        QString srgb_bytes;
        QString d65;
    };
    // The 8-bit set uses the shipped PNGs plus one written TIFF; the 16-bit set is written here.
    depth const depths[] = {
        { 8, images + "png-noise-without-profile.png", images + "png-noise-littlecms-srgb-profile.png",
            tiff("d65-8.tif", 8, d65) },
        { 16, tiff("none-16.tif", 16, {}), tiff("srgb-16.tif", 16, tw_test::srgb_bytes()),
            tiff("d65-16.tif", 16, d65) },
    };
    FreeImage_Unload(noise);

    // Each working space is loaded from a Qt resource.
    for (char const* const resource : { ":/data/icc/AdobeRGB1998.icc", ":/data/icc/ITU-R_BT2020.icc" }) {
        QByteArray const bytes = tw_test::file_contents(resource);
        profile const working(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
        // In each order, the first file is opened, then the second twice. The second must convert
        // by its own profile despite the first, and its reopening must reuse the same transform.
        for (depth const& d : depths)
            for (auto const& order : { std::make_pair(d.none, d.srgb_bytes), std::make_pair(d.srgb_bytes, d.none),
                     std::make_pair(d.d65, d.none) }) {
                SCOPED_TRACE(QString("%1 bits, %2 after %3 in %4")
                                 .arg(d.bits)
                                 .arg(order.second, order.first, resource)
                                 .toStdString());
                opened const first = open_in_working_space(order.first, working.handle);
                opened const second = open_in_working_space(order.second, working.handle);
                opened const again = open_in_working_space(order.second, working.handle);
                // bits / 2 gives bytes per pixel: 8 bits gives 4 (BGRA8), and 16 bits gives 8
                // (RGBA16).
                EXPECT_EQ(first.bytes_per_pixel, d.bits / 2);
                EXPECT_EQ(differing(first.pixels, first.by_own_profile), 0);
                EXPECT_EQ(differing(second.pixels, second.by_own_profile), 0);
                EXPECT_EQ(again.to_working, second.to_working);
            }
    }
}

TEST(image_icc, assigning_a_profile_less_image_drops_profile_and_transforms)
{
    auto img = srgb_image(2, 2, hv::pixel_argb(0xFF000000));
    ASSERT_TRUE(img.impl.get_icc_profile_transform());
    hv::image_unified<hv::image_freeimage> plain(3, 3, true);
    // Assigning a plain image brings its size and removes the profile along with both transforms.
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
    // After assignment, converting shared must not alter original's pixels.
    shared = original;
    shared.apply_icc_profile(to_adobe);
    cmsDeleteTransform(to_adobe);
    EXPECT_EQ(original.impl.pixel(1, 1), 0xFF00FF00u);
    // Only shared holds Adobe RGB green.
    expect_near_argb(shared.impl.get(1, 1), 0xFF, 144, 255, 60);
}

TEST(image_icc, fixed_point_helpers)
{
    // Reverses the byte order.
    EXPECT_EQ(hv::cmsAdjustEndianess32(0x11223344u), 0x44332211u);
    struct {
        double value;
        int fixed;
    } const cases[] = {{1.0, 0x10000}, {0.9642, 63190}, {-1.5, -98304}, {0.0, 0}, {0.82491, 54061}};
    for (auto const& c : cases) {
        EXPECT_EQ(hv::cmsDoubleTo15Fixed16(c.value), c.fixed) << c.value;
        // Converting back is exact to within one unit of 1/65536.
        EXPECT_NEAR(hv::cms15Fixed16toDouble(c.fixed), c.value, 1.0 / 65536) << c.value;
    }
}
