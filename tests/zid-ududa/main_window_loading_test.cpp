// The window's loading roads: the checks of a file named by the user, the
// remembered folders and keys, the walk through a folder, the clipboard, the
// working colour space, and a load during which other events run.
#include "main_window.h"

#include "engine/look_state.h"

#include "hv/gui/button_dark.h"
#include "hv/gui/fader.h"
#include "support/answering_prompts.h"
#include "support/exiftool_files.h"
#include "support/image_values.h"
#include "support/opening_box.h"
#include "support/stream_capture.h"
#include "support/text_file.h"
#include "support/textured_bitmap.h"
#include "support/window_driving.h"
#include "support/window_settings.h"

#include <FreeImage.h>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMap>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <lcms2.h>
#include <memory>
#include <string>
#include <vector>

namespace {

testing::Environment* const exiftool_env = testing::AddGlobalTestEnvironment(new tw_test::exiftool_environment);

// A picture whose levels run from low to high, its colours from x and y.
QImage picture(int w, int h, int low, int high)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int const level = low + (high - low) * (x + y * w) / (w * h - 1);
            image.setPixel(x, y, qRgb(level, (level + x) % 256, std::max(0, level - y)));
        }
    return image;
}

// Clipboard contents whose owner answers the first request for them and is
// gone after it, as a program that serves the clipboard once: the formats
// it offered are still listed, but asked for again they are empty.
class answering_once : public QMimeData {
protected:
    QVariant retrieveData(QString const& format, QVariant::Type type) const override
    {
        if (answered || !hasFormat(format))
            return {};
        answered = true;
        return QMimeData::retrieveData(format, type);
    }

private:
    mutable bool answered = false;
};

class loading : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settings.valid());
        ASSERT_TRUE(folder.isValid());
        dir = folder.path();
    }

    void make_window()
    {
        window = std::make_unique<MainWindow>(nullptr);
        window->show();
    }

    hv::button_dark* button(QString const& tip, int panel)
    {
        return tw_test::child_with_tool_tip<hv::button_dark>(*window, tip, panel);
    }

    // Clicks a panel's button (0 source, 1 target); returns what the window
    // printed meanwhile.
    std::string press(QString const& tip, int panel)
    {
        tw_test::stream_capture out(std::cout);
        QTest::mouseClick(button(tip, panel), Qt::LeftButton);
        return out.text.str();
    }

    std::string open(int panel, QString const& path)
    {
        prompts.open_answers << path;
        return press("Load image", panel);
    }

    QString key(QString const& name) { return QSettings().value(name).toString(); }

    hv::image_unified<hv::image_crossbreed> const& display(int panel)
    {
        return panel ? window->target_display() : window->source_display();
    }

    // A copy of a valid file of the test data; a damaged one is its first half.
    static void put_picture(QString const& path, char const* valid)
    {
        ASSERT_TRUE(QFile::copy(QString(TW_TEST_DATA_DIR "/images/valid/") + valid, path)) << valid;
    }
    static void put_damaged(QString const& path, char const* valid)
    {
        QByteArray const whole = tw_test::file_contents(QString(TW_TEST_DATA_DIR "/images/valid/") + valid);
        ASSERT_FALSE(whole.isEmpty()) << valid;
        tw_test::write_text(path, whole.left(whole.size() / 2));
    }

    // Opens each file in the panel from the dialog and keeps the picture it
    // shows, which the walk then looks for; the last file stays shown.
    void learn_pictures(int panel, QStringList const& paths)
    {
        for (QString const& path : paths) {
            prompts.boxes.clear();
            open(panel, path);
            ASSERT_TRUE(prompts.boxes.isEmpty()) << path.toStdString();
            pictures[panel][path] = display(panel).impl;
        }
    }

    struct step {
        char const* button;
        // The file the press reaches, and whether it opens.
        QString path;
        bool opens;
    };

    // A file reached that opens is shown and remembered; one that cannot be
    // opened has its box, once, and the picture shown and the remembered file
    // stay as they were.
    void walk(int panel, std::vector<step> const& steps)
    {
        QString const remembered = panel ? "last_open_target" : "last_open_source";
        for (step const& s : steps) {
            SCOPED_TRACE(QString("%1 to %2 in panel %3").arg(s.button, s.path).arg(panel).toStdString());
            QImage const before = display(panel).impl;
            QString const before_key = key(remembered);
            prompts.boxes.clear();
            press(s.button, panel);
            if (s.opens) {
                EXPECT_TRUE(prompts.boxes.isEmpty()) << prompts.boxes.join("\n").toStdString();
                EXPECT_EQ(key(remembered), s.path);
                ASSERT_TRUE(pictures[panel].contains(s.path));
                EXPECT_EQ(display(panel).impl, pictures[panel][s.path]);
                continue;
            }
            ASSERT_EQ(prompts.boxes.size(), 1);
            EXPECT_EQ(prompts.boxes.first(),
                QString("Cannot open image\n\"%1\" could not be opened.\nThe file is damaged.").arg(s.path));
            EXPECT_EQ(display(panel).impl, before);
            EXPECT_EQ(key(remembered), before_key);
        }
    }

    tw_test::window_settings settings;
    tw_test::answering_prompts prompts;
    QTemporaryDir folder;
    QString dir;
    std::unique_ptr<MainWindow> window;
    // The picture each file shows in the source and in the target panel.
    QMap<QString, QImage> pictures[2];
};

char const* const next = "Load next image";
char const* const previous = "Load previous image";

} // namespace

TEST_F(loading, files_named_by_the_user_are_checked_before_they_are_decoded)
{
    ASSERT_TRUE(picture(20, 10, 0, 255).save(dir + "/good.png"));
    ASSERT_TRUE(picture(20, 10, 0, 255).save(dir + "/capital.JPG", "JPG"));
    for (char const* name : { "camera.cr2", "no_extension", "notes.txt" })
        tw_test::write_text(dir + "/" + name, "x");
    make_window();

    struct row {
        char const* file;
        // The one line printed, or empty when the file passes the checks.
        std::string refusal;
    };
    row const rows[] = {
        { "camera.cr2", "File extension is not supported:cr2\n" },
        { "no_extension", "File extension is not supported:\n" },
        { "notes.txt", "File extension is not supported:txt\n" },
        { "missing.png", "File does not exist: " + (dir + "/missing.png").toStdString() + "\n" },
        { "good.png", "" },
        { "capital.JPG", "" },
    };
    for (int panel : { 0, 1 }) {
        char const* const which = panel ? "target" : "source";
        QLabel* label = window->findChild<QLabel*>(panel ? "label_target" : "label_source");
        auto const& display = [&]() -> hv::image_unified<hv::image_crossbreed> const& {
            return panel ? window->target_display() : window->source_display();
        };
        for (row const& r : rows) {
            QString const path = dir + "/" + r.file;
            QString const before = key(QString("last_open_") + which);
            std::string const out = open(panel, path);
            if (!r.refusal.empty()) {
                EXPECT_EQ(out, r.refusal) << which << " " << r.file;
                EXPECT_EQ(key(QString("last_open_") + which), before) << r.file;
                continue;
            }
            EXPECT_EQ(key(QString("last_open_") + which), path) << r.file;
            EXPECT_EQ(key(QString("last_") + which + "_dir"), dir) << r.file;
            EXPECT_FALSE(display().impl.isNull()) << r.file;
            EXPECT_TRUE(label->text().isEmpty()) << r.file;
        }
    }
    EXPECT_TRUE(prompts.boxes.isEmpty());
}

// A file that cannot be opened leaves the panel as it was, is not
// remembered, and the user is told which file failed and why.
TEST_F(loading, a_file_that_cannot_be_opened_keeps_the_image_and_says_why)
{
    ASSERT_TRUE(picture(20, 10, 0, 255).save(dir + "/good.png"));
    QByteArray const jpeg = [&] {
        EXPECT_TRUE(picture(64, 48, 0, 255).save(dir + "/whole.jpg"));
        return tw_test::file_contents(dir + "/whole.jpg");
    }();
    tw_test::write_text(dir + "/truncated.jpg", jpeg.left(jpeg.size() / 2));
    tw_test::write_text(dir + "/text.jpg", "This is a note, not a picture.\n");
    tw_test::write_text(dir + "/empty.png", "");
    tw_test::write_text(dir + "/bitmap.wbmp", QByteArray("\0\0\x08\x02\xff\xff", 6));
    ASSERT_TRUE(QDir(dir).mkdir("album.jpg"));
    make_window();

    struct row {
        char const* file;
        char const* why;
    };
    for (int panel : { 0, 1 }) {
        char const* const which = panel ? "target" : "source";
        QLabel* label = window->findChild<QLabel*>(panel ? "label_target" : "label_source");
        auto const& display = [&]() -> hv::image_unified<hv::image_crossbreed> const& {
            return panel ? window->target_display() : window->source_display();
        };
        // Before any image the panel says that none is loaded.
        prompts.boxes.clear();
        open(panel, dir + "/text.jpg");
        EXPECT_EQ(label->text(), panel ? "No Target Image Loaded" : "No Source Image Loaded");
        EXPECT_EQ(prompts.boxes.size(), 1);

        open(panel, dir + "/good.png");
        QImage const shown = display().impl;
        ASSERT_FALSE(shown.isNull());
        for (row const& r : { row { "text.jpg", "The file is not an image." },
                 row { "empty.png", "The file is empty." }, row { "truncated.jpg", "The file is damaged." },
                 row { "bitmap.wbmp", "Its image format is not supported." },
                 row { "album.jpg", "The name leads to a folder, not to a file." } }) {
            prompts.boxes.clear();
            open(panel, dir + "/" + r.file);
            ASSERT_EQ(prompts.boxes.size(), 1) << r.file;
            EXPECT_EQ(prompts.boxes.first(),
                QString("Cannot open image\n\"%1\" could not be opened.\n%2").arg(dir + "/" + r.file, r.why));
            EXPECT_EQ(display().impl, shown) << r.file;
            EXPECT_TRUE(label->text().isEmpty()) << r.file;
            EXPECT_EQ(key(QString("last_open_") + which), dir + "/good.png") << r.file;
        }
    }
}

// A file in a format the program does not read: the box says that of the
// file's format, in English and German.
TEST(loading_box, an_unsupported_format_is_the_files_in_both_languages)
{
    QTemporaryDir folder;
    QString const file = folder.filePath("bitmap.wbmp");
    tw_test::write_text(file, QByteArray("\0\0\x08\x02\xff\xff", 6));
    tw_test::expect_opening_shows(file,
        { { "en", "Cannot open image\n\"" + file + "\" could not be opened.\nIts image format is not supported." },
            { "de",
                "Bild kann nicht ge\u00f6ffnet werden\n\u201e" + file
                    + "\u201c konnte nicht ge\u00f6ffnet werden.\nDas Bildformat der Datei wird nicht "
                      "unterst\u00fctzt." } });
}

TEST_F(loading, previous_and_next_walk_the_folder_of_the_last_file_opened)
{
    for (char const* name : { "b.png", "A.png", "c.PNG" })
        ASSERT_TRUE(picture(16, 12, 10, 240).save(dir + "/" + name, "PNG"));
    tw_test::write_text(dir + "/notes.txt", "x");
    tw_test::write_text(dir + "/raw.cr2", "x");
    ASSERT_TRUE(QFile::link(dir + "/b.png", dir + "/bb.png"));
    make_window();

    // Without an image the buttons do nothing.
    press("Load next image", 0);
    EXPECT_TRUE(key("last_open_source").isEmpty());

    open(0, dir + "/A.png");
    struct row {
        char const* button;
        char const* opened;
    };
    for (row const& r :
        { row { "Load next image", "b.png" }, row { "Load next image", "c.PNG" }, row { "Load next image", "A.png" },
            row { "Load previous image", "c.PNG" }, row { "Load previous image", "b.png" } }) {
        press(r.button, 0);
        EXPECT_EQ(key("last_open_source"), dir + "/" + r.opened) << r.button;
    }

    // A pasted picture leaves the folder walk where it was.
    QGuiApplication::clipboard()->setImage(picture(8, 8, 0, 255));
    press("Load image from clipboard", 0);
    EXPECT_EQ(window->source_display().impl.isNull(), false);
    EXPECT_EQ(key("last_open_source"), dir + "/b.png");
    press("Load next image", 0);
    EXPECT_EQ(key("last_open_source"), dir + "/c.PNG");

    // The target panel walks its own folder.
    open(1, dir + "/c.PNG");
    press("Load next image", 1);
    EXPECT_EQ(key("last_open_target"), dir + "/A.png");
    EXPECT_EQ(key("last_open_source"), dir + "/c.PNG");
}

TEST_F(loading, previous_and_next_go_on_past_a_file_that_cannot_be_opened)
{
    QString const a = dir + "/a.jpg", b = dir + "/b.psd", c = dir + "/c.png", d = dir + "/d.jpg";
    put_picture(a, "jpeg-cjpeg-baseline.jpg");
    put_damaged(b, "psd-imagemagick-rgba.psd");
    put_picture(c, "png-pil-rgba.png");
    put_picture(d, "jpeg-imagemagick-progressive.jpg");
    make_window();

    for (int panel : { 0, 1 }) {
        learn_pictures(panel, { c, d, a });
        walk(panel,
            { { next, b, false }, { next, c, true }, { next, d, true }, { next, a, true }, { previous, d, true },
                { previous, c, true }, { previous, b, false }, { previous, a, true }, { next, b, false } });
    }

    // The next start opens the last file that loaded, not the one that
    // failed last, which would greet the user with its box.
    prompts.boxes.clear();
    make_window();
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts.boxes.isEmpty()) << prompts.boxes.join("\n").toStdString();
    EXPECT_FALSE(window->source_display().impl.isNull());
    EXPECT_FALSE(window->target_display().impl.isNull());
}

// Failures in a row, and the wrap at both ends from a file that failed.
TEST_F(loading, a_folder_where_one_file_opens_is_walked_round_in_both_directions)
{
    QString const a = dir + "/a.psd", b = dir + "/b.jpg", c = dir + "/c.png", d = dir + "/d.jpg", e = dir + "/e.psd";
    put_damaged(a, "psd-imagemagick-grey.psd");
    put_picture(b, "jpeg-pil-444.jpg");
    put_damaged(c, "png-imagemagick-interlaced.png");
    put_damaged(d, "jpeg-cjpeg-progressive.jpg");
    put_damaged(e, "psd-imagemagick-rgba16.psd");
    make_window();

    for (int panel : { 0, 1 }) {
        learn_pictures(panel, { b });
        walk(panel,
            { { next, c, false }, { next, d, false }, { next, e, false }, { next, a, false }, { next, b, true },
                { previous, a, false }, { previous, e, false }, { previous, d, false }, { previous, c, false },
                { previous, b, true } });
    }
}

// The walk steps from the last file named to the panel, by the dialog or the
// buttons, whether it opened or not, whatever the panel shows since.
TEST_F(loading, the_walk_goes_on_from_the_last_file_named_whatever_the_panel_shows)
{
    ASSERT_TRUE(QDir(dir).mkdir("day") && QDir(dir).mkdir("other"));
    QString const a = dir + "/day/a.jpg", b = dir + "/day/b.psd", c = dir + "/day/c.png", x = dir + "/other/x.jpg";
    put_picture(a, "jpeg-ffmpeg-420.jpg");
    put_damaged(b, "psd-imagemagick-rgba.psd");
    put_picture(c, "png-netpbm-rgba.png");
    put_picture(x, "jpeg-cjpeg-baseline.jpg");
    make_window();

    for (int panel : { 0, 1 }) {
        QLabel* label = window->findChild<QLabel*>(panel ? "label_target" : "label_source");
        // A failure from the dialog before any picture: the panel stays
        // empty, and the walk starts at the file chosen.
        prompts.boxes.clear();
        open(panel, b);
        EXPECT_EQ(prompts.boxes.size(), 1);
        EXPECT_EQ(label->text(), panel ? "No Target Image Loaded" : "No Source Image Loaded");
        prompts.boxes.clear();
        press(next, panel);
        EXPECT_TRUE(prompts.boxes.isEmpty());
        EXPECT_EQ(key(panel ? "last_open_target" : "last_open_source"), c);
        QImage const first = display(panel).impl;
        learn_pictures(panel, { a, c, x });
        EXPECT_EQ(first, pictures[panel][c]);

        // A failure from the dialog moves the walk into its folder while the
        // picture of the other folder stays.
        prompts.boxes.clear();
        open(panel, b);
        EXPECT_EQ(prompts.boxes.size(), 1);
        EXPECT_EQ(display(panel).impl, pictures[panel][x]);
        walk(panel, { { next, c, true }, { previous, b, false } });

        // Picture data pasted over the picture leaves the walk at the file
        // that failed.
        QImage const pasted = picture(30, 20, 0, 255);
        QGuiApplication::clipboard()->setImage(pasted);
        press("Load image from clipboard", panel);
        EXPECT_EQ(display(panel).impl,
            pasted.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32));
        walk(panel, { { previous, a, true }, { next, b, false } });
    }

    // Once the file that failed is removed, the walk steps from the last
    // file that loaded.
    ASSERT_TRUE(QFile::remove(b));
    walk(0, { { next, c, true } });
    walk(1, { { previous, c, true } });
}

TEST_F(loading, the_clipboard_offers_a_local_file_or_picture_data)
{
    ASSERT_TRUE(picture(16, 12, 10, 240).save(dir + "/clip.png"));
    tw_test::write_text(dir + "/clip.txt", "x");
    make_window();
    QClipboard* clipboard = QGuiApplication::clipboard();

    // A local file takes the file road, with its checks and keys.
    auto* data = new QMimeData;
    data->setUrls({ QUrl::fromLocalFile(dir + "/clip.png"), QUrl::fromLocalFile(dir + "/clip.txt") });
    clipboard->setMimeData(data);
    press("Load image from clipboard", 1);
    EXPECT_EQ(key("last_open_target"), dir + "/clip.png");

    // A local file of another type: only the extension line, no box.
    data = new QMimeData;
    data->setUrls({ QUrl::fromLocalFile(dir + "/clip.txt") });
    clipboard->setMimeData(data);
    EXPECT_EQ(press("Load image from clipboard", 1), "File extension is not supported:txt\n");
    EXPECT_TRUE(prompts.boxes.isEmpty());

    // Picture data beside a URL that is not local: the pixels as they are.
    QImage const pixels = picture(30, 20, 0, 255);
    data = new QMimeData;
    data->setUrls({ QUrl("https://example.org/a.png") });
    data->setImageData(pixels);
    clipboard->setMimeData(data);
    press("Load image from clipboard", 1);
    EXPECT_TRUE(prompts.boxes.isEmpty());
    EXPECT_EQ(key("last_open_target"), dir + "/clip.png");
    QLabel* label = window->findChild<QLabel*>("label_target");
    EXPECT_EQ(window->target_display().impl,
        pixels.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32));
}

// A paste takes what the first answer offered: a file named there is
// loaded; picture data that would need a second answer is not there, which
// the box says.
TEST_F(loading, a_clipboard_that_answers_once_is_read_once)
{
    ASSERT_TRUE(picture(16, 12, 10, 240).save(dir + "/clip.png"));
    make_window();
    QClipboard* clipboard = QGuiApplication::clipboard();
    QString const unsupported = "Unsupported clipboard contents\nThe contens of your clipboard can't be processed by "
                                "Tonewright.\nOnly images and local files are supported.";

    auto* data = new answering_once;
    data->setUrls({ QUrl::fromLocalFile(dir + "/clip.png") });
    clipboard->setMimeData(data);
    press("Load image from clipboard", 0);
    EXPECT_EQ(key("last_open_source"), dir + "/clip.png");
    EXPECT_FALSE(window->source_display().impl.isNull());
    EXPECT_TRUE(prompts.boxes.isEmpty());

    data = new answering_once;
    data->setUrls({ QUrl("https://example.org/a.png") });
    data->setImageData(picture(30, 20, 0, 255));
    clipboard->setMimeData(data);
    press("Load image from clipboard", 1);
    EXPECT_EQ(prompts.boxes, QStringList(unsupported));
    EXPECT_TRUE(window->target_display().impl.isNull());

    QImage const pixels = picture(30, 20, 0, 255);
    data = new answering_once;
    data->setImageData(pixels);
    clipboard->setMimeData(data);
    press("Load image from clipboard", 1);
    EXPECT_EQ(prompts.boxes.size(), 1);
    QLabel* label = window->findChild<QLabel*>("label_target");
    EXPECT_EQ(window->target_display().impl,
        pixels.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32));
}

TEST(image_from_qimage, keeps_every_pixel_in_place)
{
    QImage q(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            q.setPixel(x, y, qRgba(x * 50, y * 100, x + y, 100 + x));
    hv::image_unified<hv::image_freeimage> image = image_from_qimage(q);
    ASSERT_EQ(image.width(), 5);
    ASSERT_EQ(image.height(), 3);
    EXPECT_EQ(image.bytes_per_pixel(), 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(uint32_t(image.get(x, y)), q.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(image.impl.get_icc_profile_transform(), nullptr);
    EXPECT_TRUE(image_from_qimage(QImage(0, 0, QImage::Format_ARGB32)).empty());
}

// The offscreen platform reports no display profile, so the display counts
// as sRGB, the file's own colours: a working space shows only as the
// rounding of the 8-bit round trip through it.
TEST_F(loading, the_working_colour_space_is_announced_and_an_unknown_one_converts_nothing)
{
    ASSERT_TRUE(picture(16, 12, 10, 240).save(dir + "/a.png"));
    struct row {
        char const* value;
        std::string line;
        bool converted;
    };
    QImage unconverted;
    for (row const& r : { row { "", "No Working Colorspace selected.\n", false },
             row { "AdobeRGB", "Using Working Colorspace: AdobeRGB\n", true },
             row { "Rec.2020", "Using Working Colorspace: Rec.2020\n", true },
             row { "adobergb", "Unknown Working Colorspace: adobergb, no conversion\n", false } }) {
        settings.set("working_colorspace", r.value);
        make_window();
        std::string const out = open(1, dir + "/a.png");
        EXPECT_NE(out.find(r.line), std::string::npos) << r.value << ":\n" << out;
        QImage const shown = window->target_display().impl;
        ASSERT_FALSE(shown.isNull()) << r.value;
        if (unconverted.isNull())
            unconverted = shown;
        int off = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                QRgb const a = shown.pixel(x, y), b = unconverted.pixel(x, y);
                off = std::max({ off, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                    std::abs(qBlue(a) - qBlue(b)) });
            }
        EXPECT_EQ(off > 0, r.converted) << r.value;
        // Rec.2020's 8-bit steps are coarse in sRGB, and the copy is scaled
        // in the working space's encoding; unconverted, the gaps reach 10.
        EXPECT_LE(off, 4) << r.value;
    }
}

// The loader waits for the file's tags with events running. A fader handled
// meanwhile builds a LUT from the old source; the new source must still get
// its own black and white points.
TEST_F(loading, a_control_moved_during_a_load_does_not_lend_the_old_source_its_points)
{
    ASSERT_TRUE(picture(40, 30, 60, 180).save(dir + "/narrow.png"));
    ASSERT_TRUE(picture(40, 30, 0, 255).save(dir + "/wide.png"));
    make_window();
    open(0, dir + "/narrow.png");
    QString const tip = "This adjusts the strength of the tint which is calculated from the source image.";
    auto* tint = tw_test::child_with_tool_tip<hv::fader_long>(*window, tip);
    // The loader runs events only while ExifTool has not answered yet; a
    // quick answer leaves the timer for later, and the load is repeated.
    bool during_load = false;
    for (int attempt = 0; attempt < 20 && !during_load; ++attempt) {
        open(0, dir + "/narrow.png");
        bool loading = true;
        QTimer::singleShot(0, window.get(), [&] {
            tint->set_value(tint->value() == 900 ? 901 : 900, true);
            during_load = loading;
        });
        open(0, dir + "/wide.png");
        loading = false;
        QCoreApplication::processEvents();
    }
    if (!during_load)
        GTEST_SKIP() << "ExifTool always answered before the loader ran events";
    int const tint_value = tint->value();
    hv::lut_rgba_variable const after_move = window->current_lut();
    float const black = analysis_results.black_point;
    float const white = analysis_results.white_point;

    // The same settings with only the new source ever loaded.
    window = std::make_unique<MainWindow>(nullptr);
    window->show();
    tw_test::child_with_tool_tip<hv::fader_long>(*window, tip)->set_value(tint_value, true);
    open(0, dir + "/wide.png");
    EXPECT_EQ(analysis_results.black_point, black);
    EXPECT_EQ(analysis_results.white_point, white);
    EXPECT_EQ(after_move.nodes, window->current_lut().nodes);
}

// Each working colour space by its settings name: the loaded pixels are
// converted into that space's profile, and the image carries it.
TEST_F(loading, each_working_colour_space_converts_into_its_own_profile)
{
    QImage const source = picture(16, 12, 10, 240);
    ASSERT_TRUE(source.save(dir + "/a.png"));
    struct row {
        char const* name;
        char const* resource; // null: Little CMS's built-in sRGB
    } const rows[] = {
        { "sRGB", nullptr },
        { "AdobeRGB", ":/data/icc/AdobeRGB1998.icc" },
        { "Rec.709", ":/data/icc/ITU-R_BT709.icc" },
        { "Rec.2020", ":/data/icc/ITU-R_BT2020.icc" },
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.name);
        QByteArray const bytes = r.resource ? tw_test::file_contents(r.resource) : QByteArray();
        cmsHPROFILE const wanted = r.resource ? cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()))
                                              : cmsCreate_sRGBProfile();
        ASSERT_NE(wanted, nullptr);
        cmsHPROFILE const srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM const into = cmsCreateTransform(srgb, TYPE_BGRA_8, wanted, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
        QImage expected = source.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < expected.height(); ++y)
            cmsDoTransform(into, expected.scanLine(y), expected.scanLine(y), cmsUInt32Number(expected.width()));
        cmsDeleteTransform(into);
        cmsCloseProfile(srgb);

        settings.set("working_colorspace", r.name);
        make_window();
        open(1, dir + "/a.png");
        hv::image_unified<hv::image_freeimage> const& loaded = window->target_image();
        ASSERT_EQ(loaded.width(), expected.width());
        int wrong = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                wrong += uint32_t(loaded.get(x, y)) != expected.pixel(x, y);
        EXPECT_EQ(wrong, 0);
        char carried[256] = {};
        char described[256] = {};
        cmsGetProfileInfoASCII(static_cast<cmsHPROFILE>(loaded.impl.get_icc_profile_handle()), cmsInfoDescription, "en",
            "US", carried, sizeof carried);
        cmsGetProfileInfoASCII(wanted, cmsInfoDescription, "en", "US", described, sizeof described);
        EXPECT_STREQ(carried, described);
        cmsCloseProfile(wanted);
    }
}

// A 16-bit TIFF as RAW converters hand it on (and one with alpha, without a
// profile) is shown, graded and converted into the working space exactly as
// its pixels narrowed by the image library's own reader and conversion,
// stored as an 8-bit TIFF with the same profile and tags, are shown.
TEST_F(loading, a_sixteen_bit_tiff_shows_as_the_image_library_narrows_it)
{
    ASSERT_TRUE(picture(64, 48, 30, 220).save(dir + "/source.png"));
    QByteArray const prophoto = tw_test::file_contents("/usr/share/color/icc/colord/ProPhotoRGB.icc");
    ASSERT_FALSE(prophoto.isEmpty());
    settings.set("working_colorspace", "AdobeRGB");
    make_window();
    open(0, dir + "/source.png");

    struct row {
        char const* name;
        FREE_IMAGE_TYPE type;
        bool profile;
        char const* orientation;
    };
    for (row const& r : { row { "rgb", FIT_RGB16, true, "6" }, row { "rgba", FIT_RGBA16, false, "3" } }) {
        SCOPED_TRACE(r.name);
        QString const sixteen = dir + "/" + r.name + "16.tif";
        QString const eight = dir + "/" + r.name + "8.tif";
        FIBITMAP* words = tw_test::textured_16(r.type, 301, 203);
        if (r.profile)
            FreeImage_CreateICCProfile(words, const_cast<char*>(prophoto.constData()), long(prophoto.size()));
        ASSERT_TRUE(FreeImage_Save(FIF_TIFF, words, sixteen.toUtf8().constData(), TIFF_NONE));
        FreeImage_Unload(words);
        FIBITMAP* decoded = FreeImage_Load(FIF_TIFF, sixteen.toUtf8().constData());
        FIBITMAP* narrowed = FreeImage_ConvertTo32Bits(decoded);
        if (r.profile)
            FreeImage_CreateICCProfile(narrowed, const_cast<char*>(prophoto.constData()), long(prophoto.size()));
        ASSERT_TRUE(FreeImage_Save(FIF_TIFF, narrowed, eight.toUtf8().constData(), TIFF_NONE));
        FreeImage_Unload(narrowed);
        FreeImage_Unload(decoded);
        for (QString const& file : { sixteen, eight })
            ASSERT_TRUE(tw_test::exiftool_write(
                file, { QString("-Orientation#=") + r.orientation, "-Make=Halvern", "-ExposureTime=1/250" }));

        open(1, sixteen);
        ASSERT_EQ(window->target_image().bytes_per_pixel(), 4);
        hv::image_unified<hv::image_freeimage> const from_sixteen = window->target_image();
        QImage const preview_of_sixteen = window->preview_display().impl;
        QImage const display_of_sixteen = window->target_display().impl;
        open(1, eight);
        ASSERT_EQ(from_sixteen.width(), window->target_image().width());
        EXPECT_TRUE(tw_test::bytes_of(from_sixteen) == tw_test::bytes_of(window->target_image()));
        EXPECT_FALSE(preview_of_sixteen.isNull());
        EXPECT_EQ(preview_of_sixteen, window->preview_display().impl);
        EXPECT_EQ(display_of_sixteen, window->target_display().impl);
    }
}
