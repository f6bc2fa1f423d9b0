/*
 * Tests image_unified::fill and translated over simple, FreeImage-backed and crossbreed stores.
 * fill must cover every pixel of rows of any width and write nothing past the last. Four-byte-only
 * stores refuse other pixel sizes before any write. translated moves content by (dx, dy), fills
 * the uncovered part, and keeps metadata only when nothing moves.
 */
#include "hv/image/image_unified.h"

#include "support/image_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using tw_test::bytes_of;
using tw_test::noise;
using tw_test::simple_image;

namespace {

// Fills an N-channel image of every width from 1 to 40 (rows starting at
// every alignment) and checks each pixel and the spare bytes behind the last.
template <int N> void fill_every_width(hv::pixel<N, unsigned char> value)
{
    for (int w = 1; w <= 40; ++w) {
        hv::image_unified<hv::image_simple<N>> image(w, 3, true);
        // The sixteen bytes past the last pixel are set to 0xAB, so any change shows that fill
        // wrote beyond the image.
        unsigned char* const behind = image.impl.data + image.impl.count * N;
        std::memset(behind, 0xAB, 16);
        image.fill(value);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(std::memcmp(image.row(y) + x * N, value.channel, N), 0) << N << ": " << w << " " << x;
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(behind[i], 0xAB) << N << ": width " << w;
    }
}

} // namespace

TEST(image_fill, every_pixel_of_unaligned_rows_and_nothing_behind_them)
{
    fill_every_width<1>(hv::pixel<1, unsigned char>(7));
    fill_every_width<3>(hv::pixel<3, unsigned char>(1, 2, 3));
    fill_every_width<4>(hv::pixel<4, unsigned char>(1, 2, 3, 4));

    hv::image_unified<hv::image_freeimage> working(37, 5, false);
    working.fill(0x80112233u);
    hv::image_unified<hv::image_crossbreed> display(37, 5, false);
    display.fill(0x80112233u);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 37; ++x) {
            ASSERT_EQ(working.get(x, y).value, 0x80112233u);
            ASSERT_EQ(display.get(x, y).value, 0x80112233u);
        }
}

TEST(image_fill, freeimage_stores_other_than_four_bytes_are_refused_before_any_write)
{
    hv::image_unified<hv::image_freeimage> grey;
    grey.impl = hv::image_freeimage(5, 4, hv::pixel_w(9));
    // A one-byte FreeImage store holding 9 makes both calls throw std::string, and all 20 bytes
    // keep their 9s.
    EXPECT_THROW(grey.fill(0xFFFFFFFFu), std::string);
    EXPECT_THROW(grey.translated(1, 0, 0xFFFFFFFFu), std::string);
    EXPECT_EQ(bytes_of(grey), std::vector<int>(20, 9));
}

TEST(image_translated, shifts_content_and_fills_the_uncovered_part)
{
    auto const image = simple_image<1>(4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // Output pixel (x, y) takes source pixel (x + dx, y − dy), so dx = 1 moves content left and dy
    // = 1 moves it down. Shifts of a full side or more, including the lowest int, leave only the
    // fill.
    struct {
        int dx;
        int dy;
        std::vector<int> expected;
    } const cases[] = {
        {1, 0, {2, 3, 4, 0, 6, 7, 8, 0, 10, 11, 12, 0}},
        {0, 1, {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {-1, -1, {0, 5, 6, 7, 0, 9, 10, 11, 0, 0, 0, 0}},
        {4, 0, std::vector<int>(12, 0)},
        {0, -3, std::vector<int>(12, 0)},
        {-2147483647 - 1, 0, std::vector<int>(12, 0)},
    };
    for (auto const& c : cases)
        EXPECT_EQ(bytes_of(image.translated(c.dx, c.dy, hv::pixel<1, unsigned char>(0))), c.expected)
            << c.dx << "," << c.dy;
}

TEST(image_translated, matches_the_shift_rule_on_images_cut_into_many_bands)
{
    int const w = 61;
    int const h = 300;
    hv::image_unified<hv::image_simple<3>> image(w, h, true);
    tw_test::set_bytes(image, noise(size_t(w) * h * 3));
    hv::pixel<3, unsigned char> const fill(9, 8, 7);
    // Checks the same rule pixel by pixel on a tall three-byte image, with shifts up to one short
    // of each side.
    for (auto const& [dx, dy] : {std::pair(5, 7), std::pair(-13, 250), std::pair(60, -299), std::pair(-3, -1)}) {
        auto const shifted = image.translated(dx, dy, fill);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool const inside = x + dx >= 0 && x + dx < w && y - dy >= 0 && y - dy < h;
                unsigned char const* expected = inside ? image.row(y - dy) + (x + dx) * 3 : fill.channel;
                ASSERT_EQ(std::memcmp(shifted.row(y) + x * 3, expected, 3), 0) << dx << "," << dy << " at " << x << "," << y;
            }
    }
}

TEST(image_translated, no_shift_is_a_copy_with_metadata_and_any_shift_drops_it)
{
    hv::image_unified<hv::image_freeimage> image(6, 4, true);
    image.exif_tags[QStringLiteral("Make")] = QStringLiteral("Halvern");
    image.is_jpeg = true;
    auto const same = image.translated(0, 0, 0u);
    EXPECT_EQ(same.exif_tags, image.exif_tags);
    EXPECT_TRUE(same.is_jpeg);
    auto const moved = image.translated(1, 1, 0u);
    EXPECT_TRUE(moved.exif_tags.empty());
    EXPECT_FALSE(moved.is_jpeg);
    // Pixel (0, 1) of the moved image is source pixel (1, 0), expected to be 0xFF000000. Row 0 and
    // column 5 are uncovered and take the fill 0.
    EXPECT_EQ(moved.get(0, 0).value, 0u);
    EXPECT_EQ(moved.get(0, 1).value, 0xFF000000u);
    EXPECT_EQ(moved.get(5, 1).value, 0u);
}
