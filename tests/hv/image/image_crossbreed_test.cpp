/*
 * Tests image_crossbreed, which answers QImage calls, and unfilled_argb32. Covered are ARGB32
 * fills, clamped pixel access, and out-of-memory reports by message box on the GUI thread or on
 * standard error elsewhere. Also covered are deep copy versus shared assignment, reading files
 * through Qt, and handing unfilled pixel memory to large_blocks once the last QImage sharing it is
 * gone.
 */
#include "hv/core/large_blocks.h"
#include "hv/image/image_crossbreed.h"
#include "hv/image/image_unified.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <iostream>
#include <thread>

namespace {

// Rows wider than Qt allows: it refuses before asking for memory.
constexpr int huge = 600000000;

} // namespace

TEST(image_crossbreed, fill_constructor_and_clamped_get)
{
    hv::image_crossbreed img(4, 3, hv::pixel_argb(0x80112233));
    EXPECT_EQ(img.format(), QImage::Format_ARGB32);
    EXPECT_EQ(img.image_simple<4>::block, nullptr);
    img.setPixel(3, 0, 0xFFABCDEFu);
    // get clamps each coordinate into the image, so (width, −1) reads (3, 0) and (−5, 10) reads
    // the same pixel as (0, 2).
    EXPECT_EQ(img.get(img.width(), -1).value, 0xFFABCDEFu);
    EXPECT_EQ(&img.get(-5, 10), &img.get(0, 2));
    EXPECT_EQ(img.get(1, 1).value, 0x80112233u);
}

TEST(image_crossbreed, zero_size_shows_no_box)
{
    tw_test::stream_capture err(std::cerr);
    hv::image_crossbreed img(0, 0, hv::pixel_argb(0));
    EXPECT_TRUE(img.isNull());
    EXPECT_TRUE(err.text.str().empty());
}

TEST(image_crossbreed, failed_allocation_shows_the_box_on_the_gui_thread)
{
    QString title;
    QString text;
    // The box runs its own event loop, so this zero-delay timer fires while it is open and accepts
    // it, letting the constructor return.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        }
    });
    hv::image_crossbreed img(huge, 90000, hv::pixel_argb(0));
    EXPECT_TRUE(img.isNull());
    EXPECT_EQ(title, "Out Of Memory while creating an image.");
    EXPECT_TRUE(text.startsWith("There seems to be not enough usable memory.\n")) << text.toStdString();
    // The message ends with the requested width and height.
    EXPECT_TRUE(text.endsWith(" 600000000 90000")) << text.toStdString();
}

TEST(image_crossbreed, failed_allocation_off_the_gui_thread_goes_to_standard_error)
{
    tw_test::stream_capture err(std::cerr);
    std::thread worker([] { hv::image_crossbreed img(huge, 70000, hv::pixel_argb(0)); });
    worker.join();
    std::string const printed = err.text.str();
    EXPECT_NE(printed.find("Out Of Memory while creating an image."), std::string::npos) << printed;
    EXPECT_NE(printed.find(" 600000000 70000\n"), std::string::npos) << printed;
}

TEST(image_crossbreed, copy_is_deep_and_assignment_shares)
{
    hv::image_crossbreed a(2, 2, hv::pixel_argb(0xFF000001));
    // Copy construction gets new pixels, while assignment shares them until detach.
    hv::image_crossbreed copy(a);
    EXPECT_NE(copy.constBits(), a.constBits());

    hv::image_crossbreed shared(1, 1, hv::pixel_argb(0));
    shared = a;
    EXPECT_EQ(shared.constBits(), a.constBits());
    shared.detach();
    EXPECT_NE(shared.constBits(), a.constBits());
    shared.get(0, 0) = 0xFF000002u;
    EXPECT_EQ(a.get(0, 0).value, 0xFF000001u);

    shared = hv::image_crossbreed();
    EXPECT_TRUE(shared.isNull());
}

TEST(image_crossbreed, reads_files_through_qt_as_argb32)
{
    QImage rgb(3, 2, QImage::Format_RGB888);
    rgb.fill(QColor(10, 20, 30));
    QString const path = QDir::temp().filePath("tw_image_crossbreed_test.png");
    ASSERT_TRUE(rgb.save(path));
    hv::image_crossbreed img(path);
    QFile::remove(path);
    EXPECT_EQ(img.format(), QImage::Format_ARGB32);
    // The RGB888 file comes back opaque with 10, 20, 30. A missing file gives a null image.
    EXPECT_EQ(img.get(2, 1).value, 0xFF0A141Eu);
    EXPECT_TRUE(hv::image_crossbreed(QString("/nonexistent/x.png")).isNull());
}

TEST(image_crossbreed, unfilled_images_hand_their_memory_on_when_the_last_sharer_goes)
{
    // trim empties the pool, so the block counts below start from zero.
    hv::large_blocks::trim();
    QImage image = hv::unfilled_argb32(1000, 600);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(image.bytesPerLine(), 4000);
    uchar const* const pixels = image.constBits();
    QImage shared = image;
    image = QImage();
    shared.fill(0xFF336699u);
    EXPECT_EQ(shared.pixel(999, 599), 0xFF336699u);
    // While any QImage shares the pixels, the pool holds no block. Once the last one goes it holds
    // one, and the next request of the same size gets the same memory.
    EXPECT_EQ(hv::large_blocks::held().blocks, 0u);
    shared = QImage();
    EXPECT_EQ(hv::large_blocks::held().blocks, 1u);
    EXPECT_EQ(hv::unfilled_argb32(1000, 600).constBits(), pixels);
    EXPECT_TRUE(hv::unfilled_argb32(0, 4).isNull());
}
