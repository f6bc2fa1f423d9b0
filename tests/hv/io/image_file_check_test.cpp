// The walks over each format's structure that decide, before the image
// library's reader runs, whether a file could be a sound one: each holds the
// reader to what it can take without reading past a string, a block or the
// file.
#include "hv/io/image_file_check.h"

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
