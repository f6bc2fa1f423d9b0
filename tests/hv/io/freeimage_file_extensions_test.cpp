/*
 * Tests the lists of file patterns the FreeImage loader works with: their sizes, order and form,
 * the open filter built from the normal list, the save filters with and without PNG, and the
 * suffix tests the callers make with them.
 */
#include "hv/io/freeimage_file_extensions.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using hv::freeimage_file_extensions;

namespace {

// How the main window decides whether it opens a file, and the loader whether
// it is a camera RAW file.
bool opens(QString const& file)
{
    // suffix() is the text after the last dot, lower-cased, so "A.JPG" matches "*.jpg",
    // "a.jpg.bak" is tested as "*.bak" and a name without a dot as "*.", which no pattern matches.
    return freeimage_file_extensions::filter_normal().contains("*." + QFileInfo(file).suffix().toLower());
}

bool is_raw(QString const& file)
{
    return freeimage_file_extensions::filter_raw().contains("*." + QFileInfo(file).suffix().toLower());
}

} // namespace

TEST(freeimage_file_extensions, lists_keep_their_order_and_lower_case)
{
    QStringList const& raw = freeimage_file_extensions::filter_raw();
    QStringList const& normal = freeimage_file_extensions::filter_normal();
    // The counts are fixed, so adding or dropping an extension means changing them here.
    ASSERT_EQ(raw.size(), 42);
    ASSERT_EQ(normal.size(), 48);
    EXPECT_EQ(raw.front(), "*.3fr");
    EXPECT_EQ(raw.back(), "*.x3f");
    EXPECT_EQ(normal.mid(0, 4), QStringList({ "*.png", "*.jpg", "*.jpeg", "*.jif" }));
    EXPECT_EQ(normal.back(), "*.xpm");
    for (QString const& pattern : raw + normal) {
        EXPECT_EQ(pattern, pattern.toLower());
        EXPECT_TRUE(pattern.startsWith("*."));
    }
    // "*.hdr" is in both lists, which is why "scan.hdr" below both opens and counts as RAW.
    EXPECT_TRUE(raw.contains("*.hdr"));
    EXPECT_TRUE(normal.contains("*.hdr"));
    // The same address on a second call shows that filter_raw returns one list kept between calls.
    EXPECT_EQ(&raw, &freeimage_file_extensions::filter_raw());
}

TEST(freeimage_file_extensions, open_filter_names_every_normal_pattern_in_order)
{
    QString const filter = freeimage_file_extensions::normal();
    ASSERT_TRUE(filter.startsWith("Non-Raw Image Files ("));
    ASSERT_TRUE(filter.endsWith(")"));
    // The text between the first '(' and the last ')' split on single spaces must be the normal
    // list, pattern for pattern and in order.
    QString const inner = filter.mid(filter.indexOf('(') + 1).chopped(1);
    EXPECT_EQ(inner.split(' '), freeimage_file_extensions::filter_normal());
}

TEST(freeimage_file_extensions, save_filter_with_and_without_png)
{
    // With true, the PNG entry comes second, after JPEG; the rest stay in the same order either
    // way.
    EXPECT_EQ(freeimage_file_extensions::save_filter_normal(true),
        "JPEG(*.jpg *.jpeg);;PNG(*.png);;TIFF(*.tif *.tiff);;Bitmap(*.bmp);;Tagra(*.tga *.tagra)");
    EXPECT_EQ(freeimage_file_extensions::save_filter_normal(false),
        "JPEG(*.jpg *.jpeg);;TIFF(*.tif *.tiff);;Bitmap(*.bmp);;Tagra(*.tga *.tagra)");
}

TEST(freeimage_file_extensions, suffix_tests_of_the_callers)
{
    struct case_t {
        char const* file;
        bool opens;
        bool raw;
    };
    case_t const cases[] = {
        { "/photos/a.jpg", true, false },
        { "/photos/A.JPG", true, false },
        { "/photos/a.jpg.bak", false, false },
        { "/photos/a.jpgx", false, false },
        { "/photos/a.NEF", false, true },
        { "/photos/scan.hdr", true, true },
        { "/photos/noext", false, false },
        { "/photos/a.Tiff", true, false },
    };
    for (case_t const& c : cases) {
        EXPECT_EQ(opens(c.file), c.opens) << c.file;
        EXPECT_EQ(is_raw(c.file), c.raw) << c.file;
    }
}
