// The window's display images and graded preview, driven as a user drives
// them: the load buttons (the open dialog answered by the test), the eye
// button, the faders and the clipboard.
#include "main_window.h"

#include "hv/gui/button_dark.h"
#include "hv/gui/checkbox.h"
#include "hv/gui/fader.h"
#include "hv/lut/lut_grading.h"
#include "support/answering_prompts.h"
#include "support/exiftool_files.h"
#include "support/stream_capture.h"
#include "support/text_file.h"
#include "support/window_driving.h"
#include "support/window_settings.h"
#include "support/xvfb_server.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <lcms2.h>
#include <memory>
#include <xcb/xcb.h>

namespace {

testing::Environment* const exiftool_env = testing::AddGlobalTestEnvironment(new tw_test::exiftool_environment);

// A teal and orange picture of reduced contrast: a look with a tint and
// black and white points of its own.
QImage look_source()
{
    QImage image(64, 48, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            int const level = 30 + (x + y * 64) % 190;
            image.setPixel(x, y,
                x < 32 ? qRgb(std::min(255, level + 40), level, std::max(0, level - 40))
                       : qRgb(std::max(0, level - 30), level, level + 20 > 255 ? 255 : level + 20));
        }
    return image;
}

// Greys and colours from black to white.
QImage plain_target()
{
    QImage image(90, 60, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / 89, y * 255 / 59, (x + y) * 255 / 148));
    return image;
}

// The display copy graded through the LUT, as the preview must show it (the
// offscreen platform reports no display profile, so the display counts as
// sRGB, the colours of these files: the conversion changes nothing).
QImage graded(hv::image_unified<hv::image_crossbreed> const& display, hv::lut_rgba_variable const& lut)
{
    hv::image_unified<hv::image_crossbreed> copy = display;
    hv::lut_grade_image(copy.access_argb32(), lut);
    return copy.impl;
}

class display_road : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settings.valid());
        ASSERT_TRUE(folder.isValid());
        source_path = folder.path() + "/source.png";
        target_path = folder.path() + "/target.png";
        ASSERT_TRUE(look_source().save(source_path));
        ASSERT_TRUE(plain_target().save(target_path));
        window = std::make_unique<MainWindow>(nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        label_target = window->findChild<QLabel*>("label_target");
        ASSERT_NE(label_target, nullptr);
    }

    // The open button of the source (index 0) or the target panel (index 1).
    void open(int panel, QString const& path)
    {
        prompts.open_answers << path;
        tw_test::stream_capture quiet(std::cout);
        QTest::mouseClick(tw_test::child_with_tool_tip<hv::button_dark>(*window, "Load image", panel), Qt::LeftButton);
    }

    tw_test::window_settings settings;
    tw_test::answering_prompts prompts;
    QTemporaryDir folder;
    QString source_path;
    QString target_path;
    std::unique_ptr<MainWindow> window;
    QLabel* label_target = nullptr;
};

} // namespace

TEST_F(display_road, a_newcomer_opens_both_images_and_works_the_controls)
{
    hv::lut_rgba_variable const identity(17, true);
    open(0, source_path);
    open(1, target_path);
    ASSERT_FALSE(window->target_display().impl.isNull());
    ASSERT_FALSE(window->source_display().impl.isNull());
    EXPECT_NE(window->current_lut().nodes, identity.nodes);

    QImage const first_preview = window->preview_display().impl;
    EXPECT_EQ(first_preview, graded(window->target_display(), window->current_lut()));
    EXPECT_NE(first_preview, window->target_display().impl);
    EXPECT_EQ(tw_test::shown_picture(label_target), first_preview);

    // Holding the eye shows the target ungraded, letting go the graded one.
    auto* eye = tw_test::child_with_tool_tip<hv::button_dark>(
        *window, "Click and hold to show original instead of graded image");
    ASSERT_NE(eye, nullptr);
    QTest::mousePress(eye, Qt::LeftButton);
    EXPECT_EQ(tw_test::shown_picture(label_target), window->target_display().impl);
    QTest::mouseRelease(eye, Qt::LeftButton);
    EXPECT_EQ(tw_test::shown_picture(label_target), first_preview);

    // No tint: the preview follows the fader; a right click restores it.
    auto* tint = tw_test::child_with_tool_tip<hv::fader_long>(
        *window, "This adjusts the strength of the tint which is calculated from the source image.");
    ASSERT_NE(tint, nullptr);
    {
        tw_test::stream_capture quiet(std::cout);
        tw_test::drag_slider(tint, -tint->width());
    }
    EXPECT_EQ(tint->value(), 0);
    EXPECT_EQ(window->configuration().tint_amount, 0.0f);
    EXPECT_NE(window->preview_display().impl, first_preview);
    EXPECT_EQ(window->preview_display().impl, graded(window->target_display(), window->current_lut()));
    EXPECT_EQ(tw_test::shown_picture(label_target), window->preview_display().impl);
    {
        tw_test::stream_capture quiet(std::cout);
        tw_test::right_click(tint);
    }
    EXPECT_EQ(tint->value(), 1200);
    EXPECT_EQ(window->configuration().tint_amount, 1.2f);
    EXPECT_EQ(window->preview_display().impl, first_preview);

    // Text on the clipboard is neither a file nor an image.
    QGuiApplication::clipboard()->setText("a few words");
    QTest::mouseClick(
        tw_test::child_with_tool_tip<hv::button_dark>(*window, "Load image from clipboard", 1), Qt::LeftButton);
    EXPECT_EQ(prompts.boxes,
        QStringList("Unsupported clipboard contents\nThe contens of your clipboard can't be processed by "
                    "Tonewright.\nOnly images and local files are supported."));
    EXPECT_EQ(window->preview_display().impl, first_preview);
}

// Until a source has been analysed the current LUT is the identity, so that
// an export or a graded save made meanwhile leaves colours as they are.
TEST_F(display_road, without_a_source_the_target_is_shown_ungraded_and_the_lut_is_the_identity)
{
    hv::lut_rgba_variable const identity(17, true);
    EXPECT_EQ(window->current_lut().nodes, identity.nodes);
    open(1, target_path);
    EXPECT_EQ(window->current_lut().nodes, identity.nodes);
    EXPECT_EQ(window->preview_display().impl, window->target_display().impl);
    EXPECT_EQ(tw_test::shown_picture(label_target), window->target_display().impl);
    auto* eye = tw_test::child_with_tool_tip<hv::button_dark>(
        *window, "Click and hold to show original instead of graded image");
    QTest::mousePress(eye, Qt::LeftButton);
    EXPECT_EQ(tw_test::shown_picture(label_target), window->target_display().impl);
    QTest::mouseRelease(eye, Qt::LeftButton);
}

// A source that cannot be decoded takes nothing away: the source, its look
// and the graded target stay as they were.
TEST_F(display_road, a_source_that_fails_to_decode_keeps_the_look)
{
    open(0, source_path);
    open(1, target_path);
    QImage const preview = window->preview_display().impl;
    auto const lut = window->current_lut().nodes;
    ASSERT_NE(preview, window->target_display().impl);

    QString const broken = folder.path() + "/broken.jpg";
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    open(0, broken);

    EXPECT_EQ(prompts.boxes.size(), 1);
    EXPECT_TRUE(window->findChild<QLabel*>("label_source")->text().isEmpty());
    EXPECT_EQ(window->current_lut().nodes, lut);
    EXPECT_EQ(window->preview_display().impl, preview);
    EXPECT_EQ(tw_test::shown_picture(label_target), preview);
}

// The preview is rebuilt from the target each time: the LUT never applies twice.
TEST_F(display_road, repeated_updates_grade_the_target_once)
{
    open(0, source_path);
    open(1, target_path);
    QImage const first = window->preview_display().impl;
    auto* one_color = tw_test::child_with_text<hv::checkbox>(*window, "One Color Look");
    ASSERT_NE(one_color, nullptr);
    {
        tw_test::stream_capture quiet(std::cout);
        tw_test::click_box(one_color);
        tw_test::click_box(one_color);
    }
    EXPECT_EQ(window->preview_display().impl, first);
}

// A resize alone, with no control touched, redraws the graded preview at the
// new size; fader steps then grade the target as fitted to its new panel.
TEST_F(display_road, after_a_resize_the_preview_and_the_faders_grade_the_target_at_its_new_size)
{
    open(0, source_path);
    open(1, target_path);
    QSize const before = window->preview_display().impl.size();
    auto* timer = window->findChild<QTimer*>("timer_auto_resize");
    ASSERT_NE(timer, nullptr);
    window->resize(window->width() + 240, window->height() + 160);
    ASSERT_TRUE(QTest::qWaitFor([timer] { return !timer->isActive(); }, 10000));
    ASSERT_NE(window->target_display().impl.size(), before);
    QImage const preview = window->preview_display().impl;
    EXPECT_EQ(preview.size(), window->target_display().impl.size());
    EXPECT_EQ(preview, graded(window->target_display(), window->current_lut()));
    EXPECT_EQ(tw_test::shown_picture(label_target), preview);

    auto* tint = tw_test::child_with_tool_tip<hv::fader_long>(
        *window, "This adjusts the strength of the tint which is calculated from the source image.");
    ASSERT_NE(tint, nullptr);
    {
        tw_test::stream_capture quiet(std::cout);
        tw_test::drag_slider(tint, -tint->width());
    }
    EXPECT_EQ(window->preview_display().impl.size(), window->target_display().impl.size());
    EXPECT_EQ(window->preview_display().impl, graded(window->target_display(), window->current_lut()));
}

// A display that reports no profile (the offscreen platform, a plain X
// server) is taken to be sRGB: colours converted into a wider working space
// come back to the file's on the screen instead of showing washed out.
TEST_F(display_road, a_display_without_a_profile_shows_working_space_pixels_as_srgb)
{
    QRgb const patches[4] = { qRgb(255, 0, 0), qRgb(0, 200, 60), qRgb(30, 60, 230), qRgb(225, 160, 120) };
    QImage image(80, 60, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, patches[(x / 40) + 2 * (y / 30)]);
    QString const path = folder.path() + "/patches.png";
    ASSERT_TRUE(image.save(path));

    for (char const* space : { "AdobeRGB", "Rec.2020" }) {
        settings.set("working_colorspace", space);
        open(1, path);
        QImage const shown = window->target_display().impl;
        ASSERT_FALSE(shown.isNull()) << space;
        for (int k = 0; k < 4; ++k) {
            QRgb const got = shown.pixel(shown.width() * (1 + 2 * (k % 2)) / 4, shown.height() * (1 + 2 * (k / 2)) / 4);
            int const off = std::max({ std::abs(qRed(got) - qRed(patches[k])), std::abs(qGreen(got) - qGreen(patches[k])),
                std::abs(qBlue(got) - qBlue(patches[k])) });
            // The 8-bit round trip through the working space rounds twice.
            EXPECT_LE(off, 2) << space << " patch " << k << ": " << std::hex << got;
        }
    }
}

// Pictures pasted from the clipboard take the roads of files: a pasted
// source is analysed into the same look as the same picture opened from a
// file, and a pasted target is shown graded through it.
TEST_F(display_road, pasted_pictures_are_analysed_and_graded)
{
    open(0, source_path);
    hv::lut_rgba_variable const from_file = window->current_lut();

    window = std::make_unique<MainWindow>(nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    label_target = window->findChild<QLabel*>("label_target");
    auto paste = [this](int panel, QImage const& picture) {
        QGuiApplication::clipboard()->setImage(picture);
        tw_test::stream_capture quiet(std::cout);
        QTest::mouseClick(
            tw_test::child_with_tool_tip<hv::button_dark>(*window, "Load image from clipboard", panel), Qt::LeftButton);
    };
    // Another look first: the pasted source must replace its analysis.
    open(0, target_path);
    ASSERT_NE(window->current_lut().nodes, from_file.nodes);
    paste(0, look_source());
    EXPECT_EQ(window->current_lut().nodes, from_file.nodes);
    paste(1, plain_target());
    ASSERT_FALSE(window->target_display().impl.isNull());
    EXPECT_NE(window->preview_display().impl, window->target_display().impl);
    EXPECT_EQ(window->preview_display().impl, graded(window->target_display(), window->current_lut()));
    EXPECT_EQ(tw_test::shown_picture(label_target), window->preview_display().impl);
}

namespace {

// Publishes a display profile on the root window of a private X server, the
// way a colour management daemon does, and points DISPLAY there for as long
// as it lives; the window itself stays on the offscreen platform.
class published_display_profile {
public:
    explicit published_display_profile(QByteArray const& profile)
        : saved(qgetenv("DISPLAY"))
        , had(qEnvironmentVariableIsSet("DISPLAY"))
    {
        if (server.display().isEmpty())
            return;
        xcb_connection_t* c = xcb_connect(server.display().toUtf8().constData(), nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return;
        }
        xcb_window_t const root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        char const name[] = "_ICC_PROFILE";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        if (atom) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 8,
                uint32_t(profile.size()), profile.constData());
            free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            free(atom);
            published = true;
        }
        xcb_disconnect(c);
        qputenv("DISPLAY", server.display().toUtf8());
    }
    ~published_display_profile()
    {
        if (had)
            qputenv("DISPLAY", saved);
        else
            qunsetenv("DISPLAY");
    }
    bool published = false;

private:
    tw_test::xvfb_server server;
    QByteArray saved;
    bool had;
};

// `colour` (in sRGB) as the display with `profile` is sent it.
QRgb on_display(QRgb colour, QByteArray const& profile)
{
    cmsHPROFILE const srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE const display = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    cmsHTRANSFORM const transform = cmsCreateTransform(srgb, TYPE_BGRA_8, display, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    QRgb converted = colour;
    cmsDoTransform(transform, &converted, &converted, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(display);
    cmsCloseProfile(srgb);
    return converted;
}

} // namespace

// The display's profile is read when the window starts, and every picture
// on screen is converted into it.
TEST(display_profile, pictures_are_shown_in_the_display_profile)
{
    QByteArray const adobe = tw_test::file_contents(":/data/icc/AdobeRGB1998.icc");
    ASSERT_FALSE(adobe.isEmpty());
    published_display_profile display(adobe);
    ASSERT_TRUE(display.published) << "Xvfb did not start";
    tw_test::window_settings settings;
    ASSERT_TRUE(settings.valid());
    tw_test::answering_prompts prompts;
    QTemporaryDir folder;
    QRgb const colour = qRgb(200, 120, 60);
    QImage plain(48, 32, QImage::Format_ARGB32);
    plain.fill(colour);
    ASSERT_TRUE(plain.save(folder.filePath("plain.png")));
    QRgb const shown = on_display(colour, adobe);
    ASSERT_NE(shown, colour);

    MainWindow window(nullptr);
    window.show();
    tw_test::stream_capture quiet(std::cout);
    for (int panel : { 0, 1 }) {
        prompts.open_answers << folder.filePath("plain.png");
        QTest::mouseClick(tw_test::child_with_tool_tip<hv::button_dark>(window, "Load image", panel), Qt::LeftButton);
    }
    for (QImage const& picture : { window.source_display().impl, window.target_display().impl }) {
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.pixel(picture.width() / 2, picture.height() / 2), shown);
    }
}
