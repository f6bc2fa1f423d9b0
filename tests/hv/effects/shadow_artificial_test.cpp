#include "hv/effects/blur_box.h"
#include "hv/effects/shadow_artificial.h"
#include "support/effect_reference.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <thread>
#include <vector>

// The kernels print their timings from two workers at once: nothing here
// captures std::cout while they run, since a captured stream is a plain
// string buffer without the locking of the standard output.

namespace {

using tw_test::byte_image;
using tw_test::effect_form;

using kernel = void (*)(hv::image_access<hv::pixel_argb>, float, float, float, float, float);

struct shadow_params {
    float strength, shadow_blur, mask_blur, mask_shift, mask_preblur;
};

// A soft-edged opaque blob on a transparent ground with noisy colours: the
// shadow has room to show around it.
byte_image blob(int width, int height, unsigned seed)
{
    byte_image img = tw_test::random_image(width, height, 4, seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int const dx = 2 * x - width;
            int const dy = 2 * y - height;
            int const d2 = dx * dx + dy * dy;
            int const r2 = width * height / 3;
            img.at(x, y, 3) = d2 < r2 ? 255 : d2 < 2 * r2 ? img.at(x, y, 3) : 0;
        }
    return img;
}

// The reference's difference from a result for the nearer of the two places
// a 16-byte aligned shadow plane can take relative to 32-byte boundaries;
// empty when one of them matches.
std::string shadow_difference(
    byte_image const& got, byte_image const& input, shadow_params p, effect_form form, int workers, int view_offset)
{
    std::string difference;
    for (int shadow_offset : { 0, 16 }) {
        byte_image const want = tw_test::shadow_reference(input, p.strength, p.shadow_blur, p.mask_blur, p.mask_shift,
            p.mask_preblur, form, tw_test::dispatched_form(), workers, view_offset, shadow_offset);
        difference = tw_test::first_difference(got, want);
        if (difference.empty())
            break;
    }
    return difference;
}

template <typename Impl> int view_offset(hv::image_unified<Impl>& img)
{
    return int(reinterpret_cast<uintptr_t>(img.access_argb32().data) & 31);
}

template <typename Impl>
void check_kernel(kernel run, effect_form form, byte_image const& input, shadow_params p, int workers)
{
    auto img = tw_test::make_image<Impl>(input);
    run(img.access_argb32(), p.strength, p.shadow_blur, p.mask_blur, p.mask_shift, p.mask_preblur);
    EXPECT_EQ(shadow_difference(tw_test::get_bytes(img), input, p, form, workers, view_offset(img)), "")
        << input.width << "x" << input.height << " workers " << workers << " strength " << p.strength;
}

template <typename Impl> void check_store()
{
    struct shadow_case {
        int width, height, workers;
        shadow_params p;
    };
    std::vector<shadow_case> const cases = {
        { 40, 30, 1, { 1.5f, 0.05f, 0.04f, 0.1f, 0.03f } },
        { 67, 45, 3, { 0.8f, 0.03f, 0.05f, -0.12f, 0.0f } },
        { 100, 37, 5, { 2.7f, 0.02f, 0.0f, 0.2f, 0.05f } },
        { 33, 90, 4, { 1.0f, 0.0f, 0.02f, 0.05f, 0.02f } },
        { 128, 64, 8, { 3.3f, 0.01f, 0.01f, 0.02f, 0.01f } },
        { 9, 7, 2, { 1.25f, 0.3f, 0.2f, 0.4f, 0.1f } },
        // A strength far beyond the byte range with the mask shifted away: the
        // shadow saturates at 255 in every lane.
        { 96, 40, 3, { 1e10f, 0.0f, 0.0f, 2.0f, 0.0f } },
    };
    for (shadow_case const& c : cases) {
        tw_test::scoped_worker_count workers(c.workers);
        byte_image const input = blob(c.width, c.height, unsigned(c.width + c.height));
        check_kernel<Impl>(&hv::shadow_artificial_sse2, effect_form::sse2, input, c.p, c.workers);
        if (tw_test::cpu_has_avx2())
            check_kernel<Impl>(&hv::shadow_artificial_avx2, effect_form::avx2, input, c.p, c.workers);
    }
}

TEST(shadow_artificial, kernels_match_the_lane_map_on_every_store)
{
    check_store<hv::image_simple<4, unsigned char>>();
    check_store<hv::image_crossbreed>();
    check_store<hv::image_freeimage>();
}

byte_image filled(int width, int height, uint32_t pixel)
{
    byte_image img { width, height, 4, std::vector<unsigned char>(size_t(width) * height * 4) };
    for (size_t i = 0; i < img.bytes.size(); i += 4)
        for (int c = 0; c < 4; ++c)
            img.bytes[i + size_t(c)] = static_cast<unsigned char>(pixel >> (8 * c));
    return img;
}

TEST(shadow_artificial, invariants_of_the_rule)
{
    shadow_params const any { 2.0f, 0.05f, 0.04f, 0.1f, 0.02f };
    for (kernel run : { &hv::shadow_artificial_sse2, &hv::shadow_artificial_avx2 }) {
        if (run == &hv::shadow_artificial_avx2 && !tw_test::cpu_has_avx2())
            continue;
        // Opaque: colours times 255 / 255, alpha saturated.
        byte_image const opaque = tw_test::random_image(70, 50, 4, 3);
        byte_image opaque_in = opaque;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 70; ++x)
                opaque_in.at(x, y, 3) = 255;
        auto img = tw_test::make_image<hv::image_simple<4, unsigned char>>(opaque_in);
        run(img.access_argb32(), any.strength, any.shadow_blur, any.mask_blur, any.mask_shift, any.mask_preblur);
        EXPECT_EQ(tw_test::get_bytes(img), opaque_in);

        // Transparent: every byte 0.
        auto clear = tw_test::make_image<hv::image_crossbreed>(filled(70, 50, 0x00FF8040u));
        run(clear.access_argb32(), any.strength, any.shadow_blur, any.mask_blur, any.mask_shift, any.mask_preblur);
        EXPECT_EQ(tw_test::get_bytes(clear), filled(70, 50, 0));
    }
}

// 0 x infinity is NaN: an infinite strength must still leave a zero shadow
// byte at 0 and saturate every other, exactly as a finite huge one does.
TEST(shadow_artificial, infinite_strength_saturates_like_a_huge_one)
{
    int const workers = 3;
    tw_test::scoped_worker_count scoped(workers);
    byte_image const input = blob(96, 40, 5);
    shadow_params const huge { 1e10f, 0.02f, 0.0f, 2.0f, 0.0f };
    struct form_case {
        kernel run;
        effect_form form;
    };
    for (form_case const& f : { form_case { &hv::shadow_artificial_sse2, effect_form::sse2 },
             form_case { &hv::shadow_artificial_avx2, effect_form::avx2 } }) {
        if (f.form == effect_form::avx2 && !tw_test::cpu_has_avx2())
            continue;
        auto img = tw_test::make_image<hv::image_simple<4, unsigned char>>(input);
        f.run(img.access_argb32(), INFINITY, huge.shadow_blur, huge.mask_blur, huge.mask_shift, huge.mask_preblur);
        EXPECT_EQ(shadow_difference(tw_test::get_bytes(img), input, huge, f.form, workers, view_offset(img)), "")
            << (f.form == effect_form::avx2 ? "avx2" : "sse2");
    }
}

TEST(shadow_artificial, members_check_size_and_strength_first)
{
    byte_image const input = blob(30, 20, 8);
    auto img = tw_test::make_image<hv::image_freeimage>(input);
    {
        tw_test::stream_capture out(std::cout);
        img.shadow_artificial(0.0f, 0.1f, 0.1f, 0.1f, 0.1f);
        img.shadow_artificial(-1.0f, 0.1f, 0.1f, 0.1f, 0.1f);
        EXPECT_EQ(out.text.str(), "");
    }
    EXPECT_EQ(tw_test::get_bytes(img), input);

    hv::image_unified<hv::image_simple<1, unsigned char>> plane(4, 4, false);
    try {
        plane.shadow_artificial(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        FAIL() << "no assertion";
    } catch (std::string const& text) {
        EXPECT_NE(text.find("\"bytes_per_pixel()==4\" failed"), std::string::npos) << text;
    }

    hv::image_unified<hv::image_simple<4, unsigned char>> empty(0, 5, false);
    EXPECT_NO_THROW(empty.shadow_artificial(1.0f, 0.1f, 0.1f, 0.1f, 0.1f));

    // With only a strength the shadow is cut away everywhere: colours are
    // multiplied by their alpha, alphas stay.
    tw_test::scoped_worker_count workers(2);
    auto shaded = tw_test::make_image<hv::image_simple<4, unsigned char>>(input);
    hv::shadow_artificial_sse2(shaded.access_argb32(), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    byte_image const out = tw_test::get_bytes(shaded);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            int const a = input.at(x, y, 3);
            ASSERT_EQ(out.at(x, y, 3), a);
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(out.at(x, y, c), input.at(x, y, c) * a / 255);
        }
}

// Radii beyond the blur's range come from huge fractions: refused, the image
// untouched.
TEST(shadow_artificial, radii_beyond_the_range_are_refused)
{
    byte_image const input = blob(20, 20, 4);
    auto img = tw_test::make_image<hv::image_simple<4, unsigned char>>(input);
    EXPECT_THROW(img.shadow_artificial(1.0f, 1e9f, 0.1f, 0.1f, 0.1f), hv::exception);
    EXPECT_THROW(img.shadow_artificial(1.0f, 0.1f, 1e30f, 0.1f, 0.1f), hv::exception);
    EXPECT_EQ(tw_test::get_bytes(img), input);
    EXPECT_NO_THROW(img.shadow_artificial(1.0f, 0.1f, 0.1f, -1e30f, 0.1f));
}

// Both shadows run their chains on the private pool and their blurs on the
// shared pool of 1-byte images, beside a third blur from another thread.
TEST(shadow_artificial, concurrent_calls_give_their_sequential_results)
{
    tw_test::scoped_worker_count workers(4);
    byte_image const a_in = blob(300, 200, 1);
    byte_image const b_in = blob(257, 311, 2);
    byte_image const plane_in = tw_test::random_image(400, 300, 1, 3);
    shadow_params const pa { 1.5f, 0.03f, 0.02f, 0.05f, 0.01f };
    shadow_params const pb { 2.5f, 0.02f, 0.03f, -0.04f, 0.02f };

    effect_form const form = tw_test::dispatched_form();
    for (int round = 0; round < 3; ++round) {
        auto a = tw_test::make_image<hv::image_simple<4, unsigned char>>(a_in);
        auto b = tw_test::make_image<hv::image_crossbreed>(b_in);
        auto plane = tw_test::make_image<hv::image_simple<1, unsigned char>>(plane_in);
        std::thread ta(
            [&] { a.shadow_artificial(pa.strength, pa.shadow_blur, pa.mask_blur, pa.mask_shift, pa.mask_preblur); });
        std::thread tb(
            [&] { b.shadow_artificial(pb.strength, pb.shadow_blur, pb.mask_blur, pb.mask_shift, pb.mask_preblur); });
        std::thread tp([&] { hv::blur_box_bpp1(plane, 9, true, true); });
        ta.join();
        tb.join();
        tp.join();
        EXPECT_EQ(shadow_difference(tw_test::get_bytes(a), a_in, pa, form, 4, view_offset(a)), "");
        EXPECT_EQ(shadow_difference(tw_test::get_bytes(b), b_in, pb, form, 4, view_offset(b)), "");
        EXPECT_EQ(tw_test::first_difference(
                      tw_test::get_bytes(plane), tw_test::box_blur_reference(plane_in, 9, true, true, form, 4)),
            "");
    }
}

} // namespace
