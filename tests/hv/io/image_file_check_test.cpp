// The walks over each format's structure that decide, before the image
// library's reader runs, whether a file could be a sound one: each holds the
// reader to what it can take without reading past a string, a block or the
// file.
#include "hv/io/image_file_check.h"

#include "support/text_file.h"

#include <FreeImage.h>
#include <QByteArray>
#include <gtest/gtest.h>

namespace {

hv::image_refusal verdict(QByteArray const& bytes, FREE_IMAGE_FORMAT format)
{
    return hv::check_image_file(
        reinterpret_cast<unsigned char const*>(bytes.constData()), size_t(bytes.size()), format, FIF_UNKNOWN)
        .refusal;
}

QByteArray hostile(char const* name)
{
    return tw_test::file_contents(TW_TEST_DATA_DIR "/fuzz/image_memory/hostile-" + QString(name));
}

QByteArray xpm_with_colour(QByteArray const& colour)
{
    return "/* XPM */\nstatic char *x[] = {\n\"2 1 2 2\",\n\"aa c #ff0000\",\n\"bb " + colour + "\",\n\"aabb\"\n};\n";
}

} // namespace

// The reader keeps each string of an X pixmap up to its first NUL byte: a
// colour string cut short by one is lost when the reader gives up on it, and
// a row cut short has its pixels read from what the block held before.
TEST(image_file_check, x_pixmap_strings_end_at_a_nul_byte)
{
    auto const pixmap = [](QByteArray const& colour, QByteArray const& row) {
        return "/* XPM */\nstatic char *x[] = {\n\"2 1 2 2\",\n\"" + colour + "\",\n\"bb c #00ff00\",\n\"" + row
            + "\"\n};\n";
    };
    EXPECT_EQ(verdict(pixmap("aa c #ff0000", "aabb"), FIF_XPM), hv::image_refusal::none);
    EXPECT_EQ(verdict(pixmap(QByteArray("a\0 c #ff0000", 12), "aabb"), FIF_XPM), hv::image_refusal::damaged);
    EXPECT_EQ(verdict(pixmap("aa c #ff0000", QByteArray("aa\0b", 4)), FIF_XPM), hv::image_refusal::damaged);
}

// The reader copies a colour string whose name its table does not know into
// a message buffer of 256 bytes: such a name (one file gave 300 digits) is
// refused, as is one whose lookup depends on bytes the reader never set.
TEST(image_file_check, x_pixmap_colours_are_those_the_reader_finds)
{
    struct row {
        QByteArray colour;
        hv::image_refusal refusal;
    };
    for (row const& r : {
             row { "c #00ff00", hv::image_refusal::none },
             row { "c None", hv::image_refusal::none },
             row { "c red", hv::image_refusal::none },
             row { "c\tLightGoldenrodYellow", hv::image_refusal::none },
             row { "c blue m white s background", hv::image_refusal::none },
             row { "c gray50", hv::image_refusal::none },
             row { "c grey" + QByteArray(300, '7'), hv::image_refusal::none },
             row { "c " + QByteArray(300, '0'), hv::image_refusal::damaged },
             row { "c nosuchcolour", hv::image_refusal::damaged },
             row { "c light goldenrod yellow", hv::image_refusal::damaged },
             row { "m white", hv::image_refusal::damaged },
         }) {
        SCOPED_TRACE(r.colour.left(40).constData());
        EXPECT_EQ(verdict(xpm_with_colour(r.colour), FIF_XPM), r.refusal);
    }
    EXPECT_EQ(verdict(hostile("xpm-long-colour-name.xpm"), FIF_XPM), hv::image_refusal::damaged);
}
