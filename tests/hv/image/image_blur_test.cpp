/*
 * Checks image_unified::blur on 4-byte pixels against a plain two-pass reference. One colour
 * survives any radius and size, and every channel, alpha included, is blurred. Results match the
 * reference exactly up to the largest radius, and larger radii throw before touching the image.
 * Images with other pixel sizes keep their bytes after a printed message. blur also writes to
 * standard output, which each test captures.
 */
#include "hv/image/image_unified.h"

#include "support/image_values.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
    // The capture shows that blur reports to standard output with text containing "blur".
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

namespace {

// Both passes as written: each channel the weighted sum over the window,
// weights r + 1 - |i|, positions clamped to the line, divided by (r + 1)².
std::vector<uint32_t> stack_blur_reference(std::vector<uint32_t> pixels, int w, int h, int r)
{
    // pass runs one direction: n pixels per line over lines lines, with index mapping (line,
    // position) to the flat offset, so one lambda serves both rows and columns.
    auto const pass = [r](std::vector<uint32_t> const& in, int n, int lines, auto index) {
        std::vector<uint32_t> out(in.size());
        // The weights r + 1 − |i| sum to (r + 1)², for example 1 + 2 + 1 = 4 for r = 1, so a flat
        // line stays flat.
        int64_t const divisor = (int64_t(r) + 1) * (int64_t(r) + 1);
        for (int line = 0; line < lines; ++line)
            for (int x = 0; x < n; ++x) {
                uint32_t value = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    int64_t sum = 0;
                    for (int i = -r; i <= r; ++i)
                        sum += (r + 1 - std::abs(i)) * int64_t(in[index(line, std::clamp(x + i, 0, n - 1))] >> shift & 0xFF);
                    value |= uint32_t(sum / divisor) << shift;
                }
                out[index(line, x)] = value;
            }
        return out;
    };
    pixels = pass(pixels, w, h, [w](int y, int x) { return size_t(y) * size_t(w) + size_t(x); });
    // The column pass takes the row pass's output; swapping the index arguments makes line the
    // column and x the row.
    return pass(pixels, h, w, [w](int x, int y) { return size_t(y) * size_t(w) + size_t(x); });
}

} // namespace

TEST(image_blur, every_radius_is_exact_up_to_the_largest_and_larger_ones_are_refused)
{
    tw_test::stream_capture out(std::cout);
    tw_test::stream_capture errors(std::cerr);
    for (auto const& [w, h] : {std::pair(9, 6), std::pair(23, 2)})
        for (int r : {1, 7, 254, 255, 300, 1000}) {
            hv::image_unified<hv::image_freeimage> image(w, h, false);
            tw_test::set_bytes(image, noise(size_t(w) * h * 4, unsigned(r)));
            std::vector<uint32_t> pixels(size_t(w) * h);
            // The copy reads the whole image as one run from row(0), relying on rows of 4-byte
            // pixels lying back to back.
            std::memcpy(pixels.data(), image.row(0), pixels.size() * 4);
            image.blur(r);
            std::vector<uint32_t> blurred(pixels.size());
            std::memcpy(blurred.data(), image.row(0), blurred.size() * 4);
            EXPECT_EQ(blurred, stack_blur_reference(pixels, w, h, r)) << w << "x" << h << " r " << r;
        }

    int const largest = 190184347;
    hv::image_unified<hv::image_simple<4>> grey(3, 2, false);
    grey.fill(hv::pixel<4, unsigned char>(255, 200, 100, 255));
    auto const before = bytes_of(grey);
    // At the largest radius a one-colour image still comes back unchanged. One more is refused
    // with an hv::exception, and no pixel is written.
    grey.blur(largest);
    EXPECT_EQ(bytes_of(grey), before);
    try {
        grey.blur(largest + 1);
        FAIL() << "no refusal";
    } catch (hv::exception const& e) {
        EXPECT_EQ(e.message, "ERROR: blur radius 190184348 is larger than the largest supported radius 190184347.");
    }
    EXPECT_EQ(bytes_of(grey), before);

    // Zero-width and default-constructed images are blurred without throwing.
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
    // After the message each image keeps its bytes: 16 grey bytes of 3 and 48 zero colour bytes.
    EXPECT_EQ(bytes_of(working), std::vector<int>(16, 3));
    EXPECT_EQ(bytes_of(colour), std::vector<int>(48, 0));
}
