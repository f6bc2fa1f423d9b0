#include "hv/image/image_unified.h"

#include "support/image_values.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

using tw_test::bytes_of;
using tw_test::noise;

TEST(image_blur, one_colour_stays_for_every_radius_and_size)
{
    tw_test::stream_capture out(std::cout);
    for (auto const& [w, h] : {std::pair(1, 1), std::pair(7, 3), std::pair(2, 40)})
        for (int r : {1, 2, 5, 100}) {
            hv::image_unified<hv::image_crossbreed> image(w, h, false);
            image.fill(0x80C86432u);
            image.blur(r);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(tw_test::argb_at(image, x, y).value, 0x80C86432u) << w << "x" << h << " r " << r;
        }
    EXPECT_NE(out.text.str().find("blur"), std::string::npos);
}

TEST(image_blur, radius_one_weighs_1_2_1_and_blurs_alpha_too)
{
    tw_test::stream_capture out(std::cout);
    hv::image_unified<hv::image_simple<4>> image(5, 5, false);
    image.fill(hv::pixel<4, unsigned char>(0, 0, 0, 0));
    tw_test::argb_at(image, 2, 2) = 0xFFFFFFFFu;
    image.blur(1);
    // Along the row 255·2/4 = 127, then along the column 127·2/4 = 63 at the
    // centre and 127/4 = 31 beside it; diagonal neighbours 63/4 = 15.
    EXPECT_EQ(tw_test::argb_at(image, 2, 2).value, 0x3F3F3F3Fu);
    EXPECT_EQ(tw_test::argb_at(image, 2, 1).value, 0x1F1F1F1Fu);
    EXPECT_EQ(tw_test::argb_at(image, 1, 1).value, 0x0F0F0F0Fu);
    EXPECT_EQ(tw_test::argb_at(image, 0, 0).value, 0u);
}

TEST(image_blur, radius_is_bounded_and_empty_images_are_left_alone)
{
    tw_test::stream_capture out(std::cout);
    hv::image_unified<hv::image_freeimage> image(9, 6, false);
    tw_test::set_bytes(image, noise(9 * 6 * 4));
    auto bounded = image;
    bounded.blur(254);
    image.blur(2000000000);
    EXPECT_EQ(bytes_of(image), bytes_of(bounded));

    hv::image_unified<hv::image_simple<4>> no_width(0, 5, true);
    no_width.blur(3);
    hv::image_unified<hv::image_freeimage> none;
    none.blur(3);
}

TEST(image_blur, other_pixel_sizes_are_reported_and_unchanged)
{
    hv::image_unified<hv::image_simple<1>> grey(4, 4, true);
    hv::image_unified<hv::image_simple<3>> colour(4, 4, true);
    hv::image_unified<hv::image_freeimage> working;
    working.impl = hv::image_freeimage(4, 4, hv::pixel_w(3));
    tw_test::stream_capture out(std::cout);
    grey.blur(2);
    colour.blur(2);
    working.blur(2);
    std::string const text = out.text.str();
    for (int size : {1, 3})
        EXPECT_NE(text.find("blur does not support images with " + std::to_string(size) +
                            " bytes per pixel. Only 4 bytes per pixel are supported."),
                  std::string::npos)
            << size;
    EXPECT_EQ(bytes_of(working), std::vector<int>(16, 3));
    EXPECT_EQ(bytes_of(colour), std::vector<int>(48, 0));
}
