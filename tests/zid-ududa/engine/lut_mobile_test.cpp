/*
 * Tests the mobile filter image format: a 17-point mask is drawn to a PNG and read back as a grey
 * LUT, images laid out for other edges are resampled to 17 points, and an unreadable path gives an
 * all-zero LUT. Reading back never rounds up: each node's three channels equal the mask value
 * truncated to an 8-bit level, and alpha is 1.
 */
#include "engine/lut_mobile.h"

#include "hv/core/assert.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(lut_mobile, drawn_mask_reads_back_as_truncated_levels)
{
    hv::lut_mask<17> mask;
    for (std::size_t i = 0; i < mask.count; ++i)
        mask[i] = float((i * 37) % 256) / 255.0f - (i % 3 == 0 ? 0.0001f : 0.0f);
    // The two ends pin level 0 and level 255.
    mask[0] = 0.0f;
    mask[1] = 1.0f;
    QTemporaryDir folder;
    QString const path = folder.filePath("mask.png");
    ASSERT_TRUE(save_lut_mask_to_mobile_filter(path, mask));

    hv::image_unified<hv::image_freeimage> image(path, false, false, true);
    EXPECT_EQ(image.width(), 1496);
    EXPECT_EQ(image.height(), 1360);
    // Alpha is masked off, so only the grey of the top-left margin pixel is checked.
    EXPECT_EQ(uint32_t(image.get(0, 0)) & 0xFFFFFF, 0x7F7F7Fu) << "margin grey";

    hv::lut_rgba_variable const lut = load_lut_from_mobile(path, 17);
    ASSERT_EQ(lut.edge, 17u);
    for (std::size_t i = 0; i < mask.count; ++i) {
        float const expected = float(hv::lut_truncate8(mask[i])) / 255.0f;
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(lut.nodes[i][c], expected) << i;
        ASSERT_EQ(lut.nodes[i][3], 1.0f);
    }
}

// An image laid out for edge 2 (black and white nodes) is resampled to the
// 17-point identity.
TEST(lut_mobile, other_edges_are_resampled_to_17_points)
{
    int const n = 2;
    // Cells are 8 by 8 pixels on a grid 11n wide and 10n high; node (r, g, b) fills the cell at
    // column 3n + b·n + r and row 3n + g, and every other cell stays grey. For n = 2 the image is
    // 176 by 160 and the eight nodes lie in columns 6 to 9 and rows 6 and 7.
    hv::image_unified<hv::image_freeimage> image(11 * n * 8, 10 * n * 8, false);
    image.fill(hv::pixel_argb(0xFF808080u));
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        image.get((3 * n + b * n + r) * 8 + x, (3 * n + g) * 8 + y)
                            = hv::pixel_argb(255, r * 255, g * 255, b * 255);
    // The eight black-and-white corners of an edge-2 identity, resampled to 17 points, must match
    // the 17-point identity within 1e-6.
    hv::lut_rgba_variable const lut = load_lut_from_mobile(image, n);
    hv::lut_rgba_variable const identity(17, true);
    ASSERT_EQ(lut.edge, 17u);
    for (std::size_t i = 0; i < lut.nodes.size(); ++i)
        for (int c = 0; c < 4; ++c)
            ASSERT_NEAR(lut.nodes[i][c], identity.nodes[i][c], 1e-6f) << i;
    // Edge 1 cannot be resampled and throws.
    EXPECT_THROW(load_lut_from_mobile(image, 1), hv::exception);
}

TEST(lut_mobile, unreadable_file_gives_zero_lut)
{
    // A missing file does not throw: the result still has edge 17, and its last node, index 4912 =
    // 17³ − 1, has every channel including alpha at 0.
    hv::lut_rgba_variable const lut = load_lut_from_mobile(QString("/nonexistent/mask.png"), 17);
    EXPECT_EQ(lut.edge, 17u);
    EXPECT_EQ(lut.nodes[4912], hv::lut_rgba_variable::color(0.0f, 0.0f, 0.0f, 0.0f));
}

} // namespace
