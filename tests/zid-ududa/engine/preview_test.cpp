#include "engine/preview.h"

#include "hv/lut/lut_grading.h"
#include "support/look_lut.h"
#include "support/stream_capture.h"

#include <QImage>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <lcms2.h>
#include <vector>

namespace {

using working = hv::image_unified<hv::image_freeimage>;

hv::bgra_transform const none;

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

// The preview as it was made with Little CMS: the fitted copy graded, then
// the image's forward transform applied in place.
std::vector<hv::pixel_argb> finish_lcms(
    hv::image_unified<hv::image_crossbreed> fitted, hv::lut_rgba_variable const& lut, void* transform)
{
    hv::lut_grade_image(fitted.access_argb32(), lut);
    fitted.apply_icc_profile(transform);
    return pixels_of(fitted);
}

int largest_difference(std::vector<hv::pixel_argb> const& a, std::vector<hv::pixel_argb> const& b)
{
    if (a.size() != b.size())
        return 256;
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            most = std::max(most, std::abs(int((a[i].value >> shift) & 0xFF) - int((b[i].value >> shift) & 0xFF)));
    return most;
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
        auto display = make_display_image(gradient_image(r.w, r.h), r.box, nullptr, none);
        EXPECT_EQ(QSize(display.width(), display.height()), r.expected) << r.w << "x" << r.h;
    }
    EXPECT_TRUE(make_display_image(working(), { 100, 100 }, nullptr, none).empty());
}

// The look applies in the working colour space, then the display transform;
// graded pixels keep their alpha. The display transform's tables may part from
// Little CMS by one code value (single precision against its fixed point), so
// the preview stays within one code value of grading and converting with the
// image's own transform.
TEST(make_display_image, grades_through_the_lut_before_the_display_transform)
{
    working image = gradient_image(37, 23);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    image.impl.set_icc_profile(static_cast<void*>(srgb));
    void* adobe = hv::load_adobe_rgb_profile();
    ASSERT_NE(adobe, nullptr);
    image.impl.create_transform(adobe);
    hv::bgra_transform const to_display = display_transform(image, adobe);
    ASSERT_TRUE(to_display.tabulated());

    hv::lut_rgba_variable const lut = tw_test::make_look_lut();
    auto shown = make_display_image(image, { 37, 23 }, &lut, to_display);
    ASSERT_EQ(shown.width(), 37);
    ASSERT_EQ(shown.height(), 23);

    auto copy = image.impl.to_crossbreed();
    std::vector<hv::pixel_argb> const source = pixels_of(copy);
    std::vector<hv::pixel_argb> graded, converted_first;
    for (hv::pixel_argb p : source) {
        hv::pixel_argb g = (hv::lut_grade_pixel(lut, p).value & 0x00FFFFFFu) | (p.value & 0xFF000000u);
        to_display.apply(&g.value, 1);
        graded.push_back(g);
        hv::pixel_argb c = p;
        to_display.apply(&c.value, 1);
        converted_first.push_back(hv::lut_grade_pixel(lut, c));
    }
    std::vector<hv::pixel_argb> const got = pixels_of(shown);
    EXPECT_EQ(got, graded);
    EXPECT_NE(got, converted_first);
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i].a(), source[i].a()) << i;

    auto const old_road = finish_lcms(fit_display_image(image, { 37, 23 }), lut, image.impl.get_icc_profile_transform());
    EXPECT_LE(largest_difference(got, old_road), 1);

    auto ungraded = make_display_image(image, { 37, 23 }, nullptr, to_display);
    std::vector<hv::pixel_argb> expected_ungraded = source;
    to_display.apply(reinterpret_cast<uint32_t*>(expected_ungraded.data()), expected_ungraded.size());
    EXPECT_EQ(pixels_of(ungraded), expected_ungraded);

    cmsCloseProfile(adobe);
    cmsCloseProfile(srgb);
}

TEST(make_display_image, without_a_transform_shows_the_pixels_unconverted_and_says_so)
{
    working image = gradient_image(16, 9);
    hv::lut_rgba_variable const identity(17, true);
    tw_test::stream_capture err(std::cerr);
    auto shown = make_display_image(image, { 16, 9 }, &identity, none);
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
    auto const first = finish_display_image(fitted, &lut, none);
    auto const second = finish_display_image(fitted, &lut, none);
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
    auto const fresh = finish_display_image(fitted, &lut, none);

    hv::image_unified<hv::image_crossbreed> display = finish_display_image(fitted, nullptr, none);
    uchar const* const buffer = display.impl.constBits();
    finish_display_image(fitted, &lut, none, display);
    EXPECT_EQ(display.impl.constBits(), buffer);
    EXPECT_EQ(display.impl, fresh.impl);

    QImage const held = display.impl;
    finish_display_image(fitted, nullptr, none, display);
    EXPECT_EQ(held, fresh.impl);
    EXPECT_NE(display.impl, fresh.impl);

    hv::image_unified<hv::image_crossbreed> smaller = fit_display_image(image, { 10, 10 });
    finish_display_image(fitted, &lut, none, smaller);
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

// Large opaque pictures are scaled from their rows as they lie, without the
// full-size premultiplied copy Qt makes of ARGB32 rows: the fitted pixels are
// still those Qt gives for the rows as ARGB32, opaque or not, also when a
// single pixel at the end of the last worker's rows is not.
TEST(fit_display_image, large_pictures_fit_as_qt_scales_their_rows)
{
    enum class alpha { opaque, translucent, last_pixel_translucent };
    for (alpha const a : { alpha::opaque, alpha::translucent, alpha::last_pixel_translucent }) {
        SCOPED_TRACE(int(a));
        working image = gradient_image(1300, 900);
        if (a != alpha::translucent) {
            hv::image_access_argb32 v = image.access_argb32();
            for (int i = 0; i < v.width * v.height; ++i)
                v.data[i].value |= 0xFF000000u;
            if (a == alpha::last_pixel_translucent)
                v.data[v.width * v.height - 1].value &= 0x80FFFFFFu;
        }
        QImage const rows(image.row(0), image.width(), image.height(), image.bytes_per_line(), QImage::Format_ARGB32);
        hv::image_unified<hv::image_crossbreed> expected(
            rows.scaled(QSize(640, 480), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        auto fitted = fit_display_image(image, { 640, 480 });
        ASSERT_EQ(fitted.impl.size(), QSize(640, 443));
        EXPECT_EQ(pixels_of(fitted), pixels_of(expected));
    }
}
