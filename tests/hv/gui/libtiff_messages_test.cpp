/*
 * Tests how libtiff messages are filtered and where they go. libtiff_message_text is checked row
 * by row for which module and text pairs it drops (a null result) and which it formats as "module:
 * text". TIFFError and TIFFWarning are checked to reach the installed Qt message handler as
 * Critical lines on std::cerr and Warning lines on std::cout. Uninstalling is checked to hand
 * libtiff's own C stderr output back. A real FreeImage TIFF save and load is checked to print no
 * unknown-tag lines on the C++ streams or on C stderr.
 */
#include "hv/gui/libtiff_messages.h"
#include "hv/gui/qt_message_handler.h"
#include "support/stream_capture.h"

#include <FreeImage.h>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <tiffio.h>

namespace {

// Installs the Qt message handler for one scope and uninstalls it in the destructor, so an ASSERT
// that leaves a test early still removes it before the next test.
struct handler_scope {
    handler_scope() { hv::install_qt_message_handler(true, false); }
    ~handler_scope() { hv::install_qt_message_handler(false, false); }
};

// Captures std::cout and std::cerr together for its lifetime; the tests read what reached each one
// through text.
struct console {
    tw_test::stream_capture out { std::cout };
    tw_test::stream_capture err { std::cerr };
};

} // namespace

TEST(libtiff_messages, only_the_tag_noise_is_dropped)
{
    struct row {
        const char* module;
        const char* text;
        const char* expected; // nullptr: dropped
    };
    // The drops are narrow. The "unknown tag" text is dropped only from TIFFFieldWithTag, and the
    // "Unknown field" and "Wrong data type" texts only from TIFFReadDirectory or
    // TIFFReadCustomDirectory. The same texts from another module, or other texts from these
    // modules, pass as "module: text", and a null module gives the bare text.
    row const rows[] = {
        { "TIFFFieldWithTag", "Internal error, unknown tag 0x829a", nullptr },
        { "TIFFFieldWithTag", "Internal error, unknown tag 0xa430", nullptr },
        { "TIFFFieldWithTag", "Something else", "TIFFFieldWithTag: Something else" },
        { "TIFFReadDirectory", "Internal error, unknown tag 0x829a",
            "TIFFReadDirectory: Internal error, unknown tag 0x829a" },
        { "TIFFReadCustomDirectory", "Unknown field with tag 40965 (0xa005) encountered", nullptr },
        { "TIFFReadDirectory", "Unknown field with tag 50341 (0xc4a5) encountered", nullptr },
        { "TIFFFetchNormalTag", "Unknown field with tag 50341 (0xc4a5) encountered",
            "TIFFFetchNormalTag: Unknown field with tag 50341 (0xc4a5) encountered" },
        { "TIFFReadCustomDirectory", "Wrong data type 3 for \"PixelXDimension\"; tag ignored", nullptr },
        { "TIFFReadDirectory", "Wrong data type 4 for \"Orientation\"; tag ignored", nullptr },
        { "TIFFReadCustomDirectory", "Incorrect count for \"GainControl\"; tag ignored",
            "TIFFReadCustomDirectory: Incorrect count for \"GainControl\"; tag ignored" },
        { "TIFFFetchNormalTag", "Wrong data type 3 for \"PixelXDimension\"; tag ignored",
            "TIFFFetchNormalTag: Wrong data type 3 for \"PixelXDimension\"; tag ignored" },
        { nullptr, "no module", "no module" },
    };
    for (row const& r : rows) {
        // A dropped message comes back as a null QString, so the check uses isNull and not
        // isEmpty.
        QString const shown = hv::libtiff_message_text(r.module, r.text);
        if (r.expected)
            EXPECT_EQ(shown.toStdString(), r.expected);
        else
            EXPECT_TRUE(shown.isNull()) << shown.toStdString();
    }
}

TEST(libtiff_messages, libtiff_errors_and_warnings_reach_the_handler)
{
    handler_scope handler;
    console captured;
    // This first error matches a dropped row, so only the second error shows on std::cerr.
    TIFFError("TIFFFieldWithTag", "Internal error, unknown tag 0x%x", 0x829a);
    TIFFError("demo", "broken strip %d", 7);
    TIFFWarning("demo", "odd value %s", "here");
    EXPECT_EQ(captured.err.text.str(), "Critical: demo: broken strip 7\n");
    EXPECT_EQ(captured.out.text.str(), "Warning: demo: odd value here\n");
}

TEST(libtiff_messages, uninstall_gives_libtiff_its_own_handlers_back)
{
    {
        // The scope ends at once, so the handler is installed and then uninstalled before any
        // message is raised.
        handler_scope handler;
    }
    tw_test::stream_capture out(std::cout);
    // libtiff's own handler writes to the C stderr, not through Qt.
    testing::internal::CaptureStderr();
    TIFFWarning("demo", "straight to stderr");
    std::string const c_stderr = testing::internal::GetCapturedStderr();
    // libtiff's own format puts "Warning," after the module, unlike the Qt handler's "Warning:
    // module: text". The empty std::cout capture shows nothing went through Qt.
    EXPECT_NE(c_stderr.find("demo: Warning, straight to stderr"), std::string::npos) << c_stderr;
    EXPECT_EQ(out.text.str(), "");
}

TEST(libtiff_messages, a_tiff_load_prints_no_unknown_tag_lines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray const path = dir.filePath("tagged.tif").toLocal8Bit();
    // A 4x4, 24-bit image is saved as TIFF before the handler is installed, so only the messages
    // raised by the load are checked.
    FIBITMAP* image = FreeImage_Allocate(4, 4, 24);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(FreeImage_Save(FIF_TIFF, image, path.constData(), TIFF_DEFAULT));
    FreeImage_Unload(image);

    handler_scope handler;
    // C stderr is captured as well as the C++ streams, since libtiff's own handler writes there,
    // as the uninstall test shows.
    testing::internal::CaptureStderr();
    std::string console_text;
    {
        console captured;
        FIBITMAP* loaded = FreeImage_Load(FIF_TIFF, path.constData(), 0);
        ASSERT_NE(loaded, nullptr);
        FreeImage_Unload(loaded);
        // The text is copied out before the captures are destroyed at the end of the block.
        console_text = captured.out.text.str() + captured.err.text.str();
    }
    std::string const c_stderr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(console_text.find("unknown tag"), std::string::npos) << console_text;
    EXPECT_EQ(c_stderr.find("unknown tag"), std::string::npos) << c_stderr;
}
