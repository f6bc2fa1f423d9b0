/*
 * Checks how hv::icon_highlighter turns one icon into normal, highlighted and disabled images, how
 * it loads PNG files, how it reports a file it cannot open, where icon_target puts an icon inside
 * a button, and which image image_for picks for a button's state. Most colour tests use
 * icon_fixture. It builds a one-pixel-high ARGB row, hands three identical copies to create_images
 * and reads the recoloured pixels back with at(). The loading tests go through set_path, which
 * both loads the file and colours the images, so color must be set before it is called.
 */
#include "hv/gui/icon_highlighter.h"

#include "hv/gui/button_dark.h"

#include <QPainter>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

namespace {

using images = std::unique_ptr<QImage>;

// One row of pixels as a 32-bit ARGB image, and the three copies the
// highlighter colours.
struct icon_fixture {
    // Each QColor becomes one column of the row. All three images start as the same copy, so any
    // difference the tests see comes from create_images.
    explicit icon_fixture(std::vector<QColor> const& pixels)
    {
        QImage row(int(pixels.size()), 1, QImage::Format_ARGB32);
        for (int x = 0; x < row.width(); ++x)
            row.setPixelColor(x, 0, pixels[x]);
        normal = std::make_unique<QImage>(row);
        highlighted = std::make_unique<QImage>(row);
        disabled = std::make_unique<QImage>(row);
    }
    // create_images gets the three owning pointers and the assertions read the images they point
    // to afterwards.
    void colour(hv::icon_highlighter const& h) { h.create_images(normal, highlighted, disabled); }
    images normal, highlighted, disabled;
};

QColor at(images const& image, int x) { return image->pixelColor(x, 0); }

TEST(icon_highlighter, single_colour_mode_tints_the_mask)
{
    hv::icon_highlighter h;
    // In single-colour mode only each source pixel's alpha survives. Normal takes color's RGB,
    // highlighted takes highlight_color's RGB, and disabled takes color's RGB at half the alpha,
    // so 255 >> 1 gives 127.
    h.color = hv::pixel_argb(255, 129, 136, 133);
    h.highlight_color = hv::pixel_argb(0, 240, 240, 240); // its alpha is not used
    // The middle pixel is fully transparent and must stay so in all three images. The last pixel's
    // alpha of 101 gives 101 when highlighted and 50 when disabled.
    icon_fixture icon({ QColor(1, 2, 3, 255), QColor(50, 60, 70, 0), QColor(9, 9, 9, 101) });
    icon.colour(h);
    EXPECT_EQ(at(icon.normal, 0), QColor(129, 136, 133, 255));
    EXPECT_EQ(at(icon.highlighted, 0), QColor(240, 240, 240, 255));
    EXPECT_EQ(at(icon.disabled, 0), QColor(129, 136, 133, 127));
    for (auto const* image : { &icon.normal, &icon.highlighted, &icon.disabled })
        EXPECT_EQ(at(*image, 1).alpha(), 0);
    EXPECT_EQ(at(icon.highlighted, 2), QColor(240, 240, 240, 101));
    EXPECT_EQ(at(icon.disabled, 2).alpha(), 50);
}

TEST(icon_highlighter, multicolour_mode_shifts_from_the_nearest_pixel)
{
    hv::icon_highlighter h;
    // In multicolour mode the reference is the pixel nearest to color (12,10,10), here (10,10,10)
    // at x = 1. Every pixel is shifted by highlight_color minus the reference, +50 per channel. So
    // (100,50,0) becomes (150,100,50), the reference becomes (60,60,60) with its alpha 200 kept,
    // and (240,5,200) becomes (290,55,250) with red clamped to 255.
    h.multicolor = true;
    h.color = hv::pixel_argb(255, 12, 10, 10);
    h.highlight_color = hv::pixel_argb(255, 60, 60, 60);
    std::vector<QColor> const pixels { QColor(100, 50, 0), QColor(10, 10, 10, 200), QColor(240, 5, 200) };
    icon_fixture icon(pixels);
    icon.colour(h);
    EXPECT_EQ(at(icon.highlighted, 0), QColor(150, 100, 50));
    EXPECT_EQ(at(icon.highlighted, 1), QColor(60, 60, 60, 200));
    EXPECT_EQ(at(icon.highlighted, 2), QColor(255, 55, 250)); // 290 clamped
    // Normal keeps the source pixels unchanged. Disabled halves only the alpha, so 255 becomes 127
    // and 200 becomes 100.
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(at(icon.normal, x), pixels[x]);
        QColor half = pixels[x];
        half.setAlpha(pixels[x].alpha() >> 1);
        EXPECT_EQ(at(icon.disabled, x), half);
    }

    // Shifting down clamps at 0.
    h.highlight_color = hv::pixel_argb(255, 0, 0, 0);
    // Against black the shift is -10 per channel: (100,50,0) would be (90,40,-10), and the last
    // channel is clamped to 0.
    icon_fixture darker(pixels);
    darker.colour(h);
    EXPECT_EQ(at(darker.highlighted, 0), QColor(90, 40, 0));

    // Of two equally near pixels the first in memory order is the reference.
    h.color = hv::pixel_argb(255, 10, 10, 10);
    // Against color (10,10,10), the pixels (12,10,10) and (10,10,8) each differ by 2 in one
    // channel. The first one wins, so the shift is (48,50,50) and the second pixel becomes 10+48,
    // 10+50, 8+50 = (58,60,58).
    h.highlight_color = hv::pixel_argb(255, 60, 60, 60);
    icon_fixture tie({ QColor(12, 10, 10), QColor(10, 10, 8) });
    tie.colour(h);
    EXPECT_EQ(at(tie.highlighted, 0), QColor(60, 60, 60));
    EXPECT_EQ(at(tie.highlighted, 1), QColor(58, 60, 58));
}

TEST(icon_highlighter, loads_any_png_as_32_bit_pixels)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The same opaque 5x3 image is saved as a palette PNG, a 24-bit PNG and a 32-bit PNG.
    QImage source(5, 3, QImage::Format_ARGB32);
    source.fill(QColor(200, 100, 50));
    struct case_ {
        const char* name;
        QImage::Format format;
    };
    // A palette or 24-bit file has fewer than 4 bytes a pixel as loaded.
    case_ const cases[] = { { "palette.png", QImage::Format_Indexed8 }, { "rgb.png", QImage::Format_RGB888 },
        { "argb.png", QImage::Format_ARGB32 } };
    for (auto const& c : cases) {
        QString const path = dir.filePath(c.name);
        ASSERT_TRUE(source.convertToFormat(c.format).save(path, "PNG"));
        // A fresh highlighter for each file, so nothing loaded earlier carries over into the next
        // case.
        hv::icon_highlighter h;
        h.color = hv::pixel_argb(255, 1, 2, 3);
        h.set_path(path);
        EXPECT_EQ(h.width, 5) << c.name;
        // Whatever the file's own format, all three images come back as ARGB32.
        for (auto const* image : { &h.normal, &h.highlighted, &h.disabled }) {
            ASSERT_TRUE(*image);
            EXPECT_EQ((*image)->format(), QImage::Format_ARGB32) << c.name;
        }
        // The bottom-right pixel (4,2) shows the whole image was coloured. An opaque source gives
        // color at alpha 255, and the disabled image gives it at 127.
        EXPECT_EQ(h.normal->pixelColor(4, 2), QColor(1, 2, 3)) << c.name;
        EXPECT_EQ(h.disabled->pixelColor(4, 2), QColor(1, 2, 3, 127)) << c.name;
    }
}

// A global, because the handler is a lambda without captures so that it converts to the function
// pointer qInstallMessageHandler takes.
QStringList debug_messages;

TEST(icon_highlighter, missing_file_is_reported_and_draws_nothing)
{
    debug_messages.clear();
    // The handler is installed only around set_path and restored before any ASSERT can leave the
    // test early.
    QtMessageHandler const previous
        = qInstallMessageHandler([](QtMsgType, QMessageLogContext const&, QString const& m) { debug_messages << m; });
    hv::icon_highlighter h;
    h.set_path("/nonexistent/icon.png");
    qInstallMessageHandler(previous);
    ASSERT_EQ(debug_messages.size(), 1);
    EXPECT_TRUE(debug_messages[0].startsWith("Can't open icon")) << debug_messages[0].toStdString();
    EXPECT_TRUE(debug_messages[0].contains("/nonexistent/icon.png"));
    EXPECT_EQ(h.path, "/nonexistent/icon.png");
    // After a failed load, normal is still allocated but holds a null image, and width stays 0.
    ASSERT_TRUE(h.normal);
    EXPECT_TRUE(h.normal->isNull());
    EXPECT_EQ(h.width, 0);

    hv::button_dark b(nullptr);
    b.resize(20, 20);
    b.paint_button = false;
    QImage blank(20, 20, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    QImage painted = blank;
    QPainter p(&painted);
    // The paint function of a highlighter with nothing loaded must leave the transparent target
    // exactly as it was.
    h.get_custom_paint_ex(0, 0)(p, &b);
    p.end();
    EXPECT_EQ(painted, blank);

    // An empty path keeps what was loaded.
    h.path.clear();
    // update with an empty path does not reload, so the null image from the failed load stays.
    h.update();
    EXPECT_TRUE(h.normal->isNull());
}

TEST(icon_highlighter, icon_target)
{
    struct case_ {
        QSize button, icon;
        int x, y;
        bool scale;
        int box_width;
        QRect target;
    };
    // A negative x or y centres the icon on that axis, and other values are used as given. A
    // 20-wide icon in a 27-wide button gives (27-20)/2 = 3, a 31-wide icon gives -4/2 = -2, and a
    // 10-high icon in a 30-high button gives y = 10. When scaling with a box_width of 0, the
    // target is the whole button.
    case_ const cases[] = {
        { { 27, 27 }, { 20, 20 }, -1, -1, false, 0, QRect(3, 3, 20, 20) },
        { { 27, 27 }, { 31, 31 }, -1, 5, false, 0, QRect(-2, 5, 31, 31) },
        { { 40, 30 }, { 10, 10 }, 4, -1, false, 0, QRect(4, 10, 10, 10) },
        { { 100, 50 }, { 10, 10 }, 0, 0, true, 20, QRect(40, 20, 20, 10) },
        { { 100, 50 }, { 10, 10 }, 0, 0, true, 0, QRect(0, 0, 100, 50) },
        // 15 x 0.3 = 4.5 rounds away from zero.
        { { 10, 15 }, { 10, 10 }, 0, 0, true, 3, QRect(4, 5, 3, 5) },
    };
    for (auto const& c : cases)
        EXPECT_EQ(hv::icon_target(c.button, c.icon, c.x, c.y, c.scale, c.box_width), c.target)
            << c.button.width() << " " << c.icon.width() << " " << c.box_width;
}

// image_for chooses by button state. Normal is the default. A checked button gets highlighted
// unless highlight_checked is false, and a button under the mouse gets highlighted too.
TEST(icon_highlighter, image_for_the_button_state)
{
    hv::icon_highlighter h;
    h.normal = std::make_unique<QImage>();
    h.highlighted = std::make_unique<QImage>();
    h.disabled = std::make_unique<QImage>();
    hv::button_dark b(nullptr);
    EXPECT_EQ(h.image_for(&b), h.normal.get());
    b.setCheckable(true);
    b.setChecked(true);
    EXPECT_EQ(h.image_for(&b), h.highlighted.get());
    b.highlight_checked = false;
    EXPECT_EQ(h.image_for(&b), h.normal.get());
    b.setAttribute(Qt::WA_UnderMouse);
    EXPECT_EQ(h.image_for(&b), h.highlighted.get());
    // Disabled wins even though the button is still checked and under the mouse.
    b.setEnabled(false);
    EXPECT_EQ(h.image_for(&b), h.disabled.get());

    QPushButton plain;
    QImage target(4, 4, QImage::Format_ARGB32);
    QPainter p(&target);
    // On a button that is not an hv::button_dark, the paint function throws a std::string.
    EXPECT_THROW(h.get_custom_paint_ex(0, 0)(p, &plain), std::string);
}

} // namespace
