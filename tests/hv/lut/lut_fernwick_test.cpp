/*
 * Tests hv::save_lut_fernwick, which writes a LUT as a 4096 x 4096 PNG, one pixel per 8-bit input
 * colour. The helper truncated gives the pixel expected for an input: sample8's channels times
 * 255, cut toward zero, with c[2] as red and c[0] as blue, alpha 255. The tests cover the layout,
 * the identity's truncation, clamping of nodes outside 0..1, and failed saves.
 */
#include "hv/lut/lut_fernwick.h"

#include "support/look_lut.h"
#include "support/text_file.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QRgb truncated(hv::lut_rgba_variable const& lut, int r, int g, int b)
{
    hv::lut_rgba_variable::color const c = lut.sample8(r, g, b);
    return qRgba(int(c[2] * 255.0f), int(c[1] * 255.0f), int(c[0] * 255.0f), 255);
}

} // namespace

TEST(lut_fernwick, layout_and_truncation)
{
    QTemporaryDir dir;
    QString const path = dir.filePath("look_fw.png");
    hv::lut_rgba_variable const look = tw_test::make_look_lut();
    ASSERT_TRUE(hv::save_lut_fernwick(look, path));
    QImage const image(path);
    ASSERT_EQ(image.size(), QSize(4096, 4096));
    EXPECT_EQ(image.pixel(0, 0), truncated(look, 0, 0, 0));
    EXPECT_EQ(image.pixel(4095, 4095), truncated(look, 255, 255, 255));
    // The layout is x = (g % 16) * 256 + b, y = r * 16 + g / 16; e.g. g = 83 gives x = 3 * 256 + b
    // and y = 16 * r + 5, as the next checks trace.
    EXPECT_EQ(image.pixel(0, 16), truncated(look, 1, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), truncated(look, 0, 0, 1));
    EXPECT_EQ(image.pixel(256, 0), truncated(look, 0, 1, 0));
    EXPECT_EQ(image.pixel(3 * 256 + 7, 16 * 200 + 5), truncated(look, 200, 5 * 16 + 3, 7));

    // The identity truncates: 8-bit level k comes back as k or k - 1, never
    // rounded up.
    QString const identity_path = dir.filePath("identity_fw.png");
    ASSERT_TRUE(hv::save_lut_fernwick(hv::lut_rgba_variable(17, true), identity_path));
    QImage const identity(identity_path);
    for (int b = 0; b < 256; ++b) {
        int const level = qBlue(identity.pixel(b, 0));
        EXPECT_TRUE(level == b || level == b - 1) << b;
    }
    EXPECT_EQ(identity.pixel(4095, 4095), qRgba(255, 255, 255, 255));
}

TEST(lut_fernwick, levels_outside_the_range_are_held_to_the_byte)
{
    QTemporaryDir dir;
    QString const path = dir.filePath("held_fw.png");
    hv::lut_rgba_variable lut(17, true);
    for (auto& node : lut.nodes)
        node = hv::lut_rgba_variable::color(-0.25f, 2.0f, 0.5f, 1.0f);
    ASSERT_TRUE(hv::save_lut_fernwick(lut, path));
    // Channels c[0..2] are -0.25, 2.0 and 0.5, so red is 0.5 * 255 = 127.5 cut to 127, green is
    // held at 255 and blue at 0.
    EXPECT_EQ(QImage(path).pixel(100, 100), qRgba(127, 255, 0, 255));
}

TEST(lut_fernwick, failed_saves_are_reported)
{
    hv::lut_rgba_variable const lut(17, true);
    EXPECT_FALSE(hv::save_lut_fernwick(lut, "/nonexistent-folder/x_fw.png"));
    QTemporaryDir dir;
    QString const full = tw_test::full_disk_path(dir.path(), "full_fw.png");
    // An empty path skips the full-disk case.
    if (!full.isEmpty()) {
        EXPECT_FALSE(hv::save_lut_fernwick(lut, full));
    }
}
