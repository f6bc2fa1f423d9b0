#include "engine/preview.h"

#include "hv/lut/lut_grading.h"
#include "support/look_lut.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>
#include <iostream>
#include <lcms2.h>
#include <vector>

namespace {

using working = hv::image_unified<hv::image_freeimage>;

// Every pixel a different colour, some of them partly transparent.
working gradient_image(int w, int h)
{
    working image(w, h, false);
    hv::image_access_argb32 v = image.access_argb32();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v.data[y * (v.width + v.pad) + x] = hv::pixel_argb(
                uint8_t(x * 7 % 256), uint8_t(x * 37 % 256), uint8_t(y * 53 % 256), uint8_t((x + y) * 11 % 256));
    return image;
}

std::vector<hv::pixel_argb> pixels_of(hv::image_unified<hv::image_crossbreed>& image)
{
    hv::image_access_argb32 v = image.access_argb32();
    std::vector<hv::pixel_argb> out;
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
            out.push_back(v.data[y * (v.width + v.pad) + x]);
    return out;
}

} // namespace

TEST(make_display_image, fits_the_whole_picture_into_the_box_keeping_its_aspect)
{
    struct row {
        int w, h;
        QSize box;
        QSize expected;
    };
    for (row const& r : { row { 40, 20, { 100, 100 }, { 100, 50 } }, row { 400, 200, { 100, 100 }, { 100, 50 } },
             row { 20, 40, { 50, 200 }, { 50, 100 } }, row { 30, 30, { 30, 30 }, { 30, 30 } },
             row { 30, 30, { 0, 30 }, { 0, 0 } } }) {
        tw_test::stream_capture quiet(std::cerr);
        auto display = make_display_image(gradient_image(r.w, r.h), r.box, nullptr);
        EXPECT_EQ(QSize(display.width(), display.height()), r.expected) << r.w << "x" << r.h;
    }
    EXPECT_TRUE(make_display_image(working(), { 100, 100 }, nullptr).empty());
}

// The look applies in the working colour space, then the display transform;
// graded pixels keep their alpha.
TEST(make_display_image, grades_through_the_lut_before_the_display_transform)
{
    working image = gradient_image(37, 23);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    image.impl.set_icc_profile(static_cast<void*>(srgb));
    void* adobe = hv::load_adobe_rgb_profile();
    ASSERT_NE(adobe, nullptr);
    image.impl.create_transform(adobe);
    // The image's own copy of the profile, as its transform was made from.
    cmsHTRANSFORM display = cmsCreateTransform(
        image.impl.get_icc_profile_handle(), TYPE_BGRA_8, adobe, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);

    hv::lut_rgba_variable const lut = tw_test::make_look_lut();
    auto shown = make_display_image(image, { 37, 23 }, &lut);
    ASSERT_EQ(shown.width(), 37);
    ASSERT_EQ(shown.height(), 23);

    auto copy = image.impl.to_crossbreed();
    std::vector<hv::pixel_argb> const source = pixels_of(copy);
    std::vector<hv::pixel_argb> graded, converted_first;
    for (hv::pixel_argb p : source) {
        hv::pixel_argb g = (hv::lut_grade_pixel(lut, p).value & 0x00FFFFFFu) | (p.value & 0xFF000000u);
        cmsDoTransform(display, &g, &g, 1);
        graded.push_back(g);
        hv::pixel_argb c = p;
        cmsDoTransform(display, &c, &c, 1);
        converted_first.push_back(hv::lut_grade_pixel(lut, c));
    }
    std::vector<hv::pixel_argb> const got = pixels_of(shown);
    EXPECT_EQ(got, graded);
    EXPECT_NE(got, converted_first);
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i].a(), source[i].a()) << i;

    auto ungraded = make_display_image(image, { 37, 23 }, nullptr);
    std::vector<hv::pixel_argb> expected_ungraded = source;
    cmsDoTransform(display, expected_ungraded.data(), expected_ungraded.data(), cmsUInt32Number(source.size()));
    EXPECT_EQ(pixels_of(ungraded), expected_ungraded);

    cmsDeleteTransform(display);
    cmsCloseProfile(adobe);
    cmsCloseProfile(srgb);
}

TEST(make_display_image, without_a_transform_shows_the_pixels_unconverted_and_says_so)
{
    working image = gradient_image(16, 9);
    hv::lut_rgba_variable const identity(17, true);
    tw_test::stream_capture err(std::cerr);
    auto shown = make_display_image(image, { 16, 9 }, &identity);
    auto copy = image.impl.to_crossbreed();
    EXPECT_EQ(pixels_of(shown), pixels_of(copy));
    EXPECT_NE(err.text.str().find("No icc_profile_transform"), std::string::npos);
}

// The window fits once and finishes at every look change: finishing leaves the
// fitted copy as it was, so the look never applies twice.
TEST(finish_display_image, leaves_the_fitted_picture_untouched)
{
    working const image = gradient_image(21, 13);
    auto const fitted = fit_display_image(image, { 42, 42 });
    QImage const before = fitted.impl.copy();
    hv::lut_rgba_variable const lut = tw_test::make_look_lut();
    tw_test::stream_capture quiet(std::cerr);
    auto const first = finish_display_image(fitted, &lut, nullptr);
    auto const second = finish_display_image(fitted, &lut, nullptr);
    EXPECT_EQ(fitted.impl, before);
    EXPECT_EQ(first.impl, second.impl);
    EXPECT_NE(first.impl, before);
}

// Finishing into the previous preview writes over its buffer unless another
// image still shares it; either way the pixels are those of a fresh finish.
TEST(finish_display_image, reuses_a_buffer_only_when_nobody_else_holds_it)
{
    working const image = gradient_image(21, 13);
    auto const fitted = fit_display_image(image, { 42, 42 });
    hv::lut_rgba_variable const lut = tw_test::make_look_lut();
    tw_test::stream_capture quiet(std::cerr);
    auto const fresh = finish_display_image(fitted, &lut, nullptr);

    hv::image_unified<hv::image_crossbreed> display = finish_display_image(fitted, nullptr, nullptr);
    uchar const* const buffer = display.impl.constBits();
    finish_display_image(fitted, &lut, nullptr, display);
    EXPECT_EQ(display.impl.constBits(), buffer);
    EXPECT_EQ(display.impl, fresh.impl);

    QImage const held = display.impl;
    finish_display_image(fitted, nullptr, nullptr, display);
    EXPECT_EQ(held, fresh.impl);
    EXPECT_NE(display.impl, fresh.impl);

    hv::image_unified<hv::image_crossbreed> smaller = fit_display_image(image, { 10, 10 });
    finish_display_image(fitted, &lut, nullptr, smaller);
    EXPECT_EQ(smaller.impl, fresh.impl);
}

// The fitted picture is scaled from the store's own rows; at the store's own
// size it is still a picture of its own.
TEST(fit_display_image, never_points_into_the_store)
{
    working image = gradient_image(16, 9);
    auto const same_size = fit_display_image(image, { 16, 9 });
    auto copy = image.impl.to_crossbreed();
    std::vector<hv::pixel_argb> const before = pixels_of(copy);
    image.access_argb32().data[0] = hv::pixel_argb(1, 2, 3, 4);
    image = working();
    auto kept = same_size;
    EXPECT_EQ(pixels_of(kept), before);
}
