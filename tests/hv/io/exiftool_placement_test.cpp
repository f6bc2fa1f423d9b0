#include "hv/io/exiftool_placement.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <vector>

namespace {

struct case_t {
    char const* key;
    char const* value;
    bool placed;
};

// Whether the real ExifTool, given each tag by its name alone, writes it into
// a copy of a JPEG without a warning: one run, each command's messages
// followed by its number, which ExifTool prints as it executes the command.
std::vector<bool> exiftool_writes_quietly(std::vector<case_t> const& cases)
{
    QTemporaryDir dir;
    QFile arguments(dir.filePath("arguments"));
    EXPECT_TRUE(arguments.open(QIODevice::WriteOnly));
    for (size_t i = 0; i < cases.size(); ++i)
        arguments.write(QStringLiteral("-echo4\n==%1\n-m\n-o\n%2\n-%3=%4\n%5\n-execute\n")
                            .arg(i)
                            .arg(dir.filePath(QString("out%1.jpg").arg(i)), cases[i].key, cases[i].value,
                                TW_TEST_DATA_DIR "/images/valid/jpeg-cjpeg-baseline.jpg")
                            .toUtf8());
    arguments.close();
    QProcess run;
    run.start("perl", { "/usr/bin/exiftool", "-@", arguments.fileName() });
    EXPECT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0);
    std::vector<bool> quiet(cases.size(), true);
    bool warned = false;
    for (QString const& line : QString::fromUtf8(run.readAllStandardError()).split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith("==")) {
            quiet.at(size_t(line.mid(2).toInt())) = !warned;
            warned = false;
        } else {
            warned = warned || line.startsWith("Warning") || line.startsWith("Error");
        }
    }
    return quiet;
}

} // namespace

// Tags as files carry them: those ExifTool writes where its name leads, and
// those read elsewhere (a format's header, a maker note, a PNG text it does
// not define, a pointer it protects) with a value the place it writes the
// name to cannot take. The answer is the real ExifTool's.
TEST(exiftool_placement, only_what_exiftool_places_is_handed_over)
{
    std::vector<case_t> const cases = {
        { "Make", "EASTMAN KODAK COMPANY", true },
        { "Title-de", "Titel", true },
        { "FlashMode", "Auto", true },
        // A BMP header's field: XMP-Device:Planes is a structure.
        { "Planes", "1", false },
        // A Kodak maker note's colour mode and Photoshop's, which the name is
        // written to.
        { "ColorMode", "Saturated Color", false },
        { "ColorMode", "RGB", true },
        // EXIF's colour space, as a camera writes it or as ExifTool's
        // lookup finds it; a portable float map's, which EXIF's lookup
        // cannot tell.
        { "ColorSpace", "sRGB", true },
        { "ColorSpace", "adobe", true },
        { "ColorSpace", "Unknown (7)", true },
        { "ColorSpace", "RGB", false },
        { "ColorSpace", "Grayscale", false },
        // An empty value deletes the tag.
        { "ColorSpace", "", true },
        { "WhiteBalance", "Daylight", false },
        // A JPEG 2000 header's and an OpenEXR header's fields: IPTC's and
        // MIE's are numbers.
        { "BitsPerComponent", "8 Bits, Unsigned", false },
        { "BitsPerComponent", "8", true },
        { "Channels", "B half, G half, R half", false },
        // A PNG text ExifTool does not define, a pointer into the old file.
        { "Datecreate", "2020-01-01T00:00:00+00:00", false },
        { "PreviewImageStart", "8", false },
        { "Orientation#", "1", true },
    };
    std::vector<bool> const quiet = exiftool_writes_quietly(cases);
    ASSERT_EQ(quiet.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].key) + "=" + cases[i].value);
        EXPECT_EQ(hv::exiftool_places(cases[i].key, cases[i].value), cases[i].placed);
        EXPECT_EQ(quiet[i], cases[i].placed);
    }
    // A group names the place: ExifTool is left to it.
    EXPECT_TRUE(hv::exiftool_places("XMP-photoshop:ColorMode", "Saturated Color"));
}
