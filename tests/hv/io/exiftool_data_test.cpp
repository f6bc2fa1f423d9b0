/*
 * Checks the ExifTool tables and tag filter against what the installed ExifTool reports. The
 * forbidden-tag table must equal the tags ExifTool reads minus those it can write, and the two
 * extension tables must match its "-listwf" and "-listf" listings. The helpers turn that listing
 * into sets of names and turn lists of names into tag maps for remove_nonwriteable_tags. That
 * function must return a filtered copy and leave its input unchanged.
 */
#include "hv/io/exiftool.h"
#include "hv/io/exiftool_data.h"
#include "support/exiftool_files.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

namespace data = hv::exiftool_data;

namespace {

// binary_search relies on forbidden_tags being sorted, which the first test checks; the lookup is
// exact and case-sensitive, so "orientation" does not match "Orientation".
bool forbidden(char const* name)
{
    return std::binary_search(data::forbidden_tags.begin(), data::forbidden_tags.end(), std::string_view(name));
}

// The tag names ExifTool lists under one heading of "-list" or "-listw".
QSet<QString> listed_names(char const* option, QString const& heading)
{
    // The listing puts each heading on an unindented line and its names on indented lines below
    // it.
    QSet<QString> names;
    bool inside = false;
    for (QString const& line : QString::fromUtf8(tw_test::exiftool_output({ option })).split('\n')) {
        // A heading line only switches whether the names below it are collected; the next heading
        // ends the run. For example, "Available tags:" followed by "  A B" gives {A, B}.
        if (!line.isEmpty() && !line.front().isSpace()) {
            inside = line.startsWith(heading);
            continue;
        }
        // An empty line falls through to here, and splitting it with SkipEmptyParts adds nothing.
        if (inside)
            for (QString const& name : line.split(' ', Qt::SkipEmptyParts))
                names.insert(name);
    }
    return names;
}

// The extensions ExifTool lists under one heading of "-listf" or "-listwf",
// lower case.
QSet<QString> listed_extensions(char const* option, QString const& heading)
{
    // Lowered to match the tables, whose entries are lower case such as "jpg"; two spellings
    // differing only in case become one entry.
    QSet<QString> extensions;
    for (QString const& extension : listed_names(option, heading))
        extensions.insert(extension.toLower());
    return extensions;
}

// A table of names as a set of texts.
template <typename Table> QSet<QString> entries(Table const& table)
{
    QSet<QString> names;
    // The length is passed explicitly because a string_view need not end in a null byte.
    for (std::string_view const name : table)
        names.insert(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
    return names;
}

hv::exif_tag_map tags_named(QStringList const& names)
{
    hv::exif_tag_map tags;
    // Only the keys matter to the filter, so every value is "x"; a repeated name stays a single
    // key.
    for (QString const& name : names)
        tags[name] = "x";
    return tags;
}

QStringList names_of(hv::exif_tag_map const& tags)
{
    QStringList names;
    // Names come out in the map's own order, and the expected lists below are written sorted to
    // match it.
    for (auto const& entry : tags)
        names << entry.first;
    return names;
}

} // namespace

TEST(exiftool_data, forbidden_tags_are_what_exiftool_reads_but_cannot_write)
{
    ASSERT_FALSE(data::forbidden_tags.empty());
    // Treating every pair where a is not less than b as a failure catches duplicates as well as
    // descending pairs, so reaching end() means the table is strictly ascending.
    EXPECT_TRUE(std::adjacent_find(data::forbidden_tags.begin(), data::forbidden_tags.end(), [](auto a, auto b) {
        return !(a < b);
    }) == data::forbidden_tags.end());

    QSet<QString> const readable = listed_names("-list", "Available tags:");
    QSet<QString> const writable = listed_names("-listw", "Writable tags:");
    ASSERT_FALSE(readable.isEmpty());
    ASSERT_FALSE(writable.isEmpty());
    // Every tag that ExifTool reads but cannot write belongs in the table, and no other tag does.
    EXPECT_EQ(entries(data::forbidden_tags), readable - writable);
}

TEST(exiftool_data, forbidden_tags_hold_read_only_names_and_no_writable_ones)
{
    for (char const* name : { "FileSize", "MIMEType", "FileType", "ExifToolVersion", "Megapixels", "Aperture",
             "ShutterSpeed", "LightValue", "FileAccessDate", "StripOffsets", "StripByteCounts", "JFIFVersion",
             "ProfileDescription", "Warning", "Error", "A100DataOffset", "iTunTool" })
        EXPECT_TRUE(forbidden(name)) << name;
    for (char const* name : { "Orientation", "ColorSpace", "Software", "FileModifyDate", "FileCreateDate",
             "Compression", "SamplesPerPixel", "BitsPerSample", "RowsPerStrip", "ThumbnailOffset", "ThumbnailLength",
             "PhotoshopThumbnail", "orientation" })
        EXPECT_FALSE(forbidden(name)) << name;
}

TEST(exiftool_data, small_tables)
{
    QSet<QString> const writable = listed_extensions("-listwf", "Writable file extensions:");
    QSet<QString> const recognised = listed_extensions("-listf", "Supported file extensions:");
    ASSERT_FALSE(writable.isEmpty());
    ASSERT_FALSE(recognised.isEmpty());
    EXPECT_EQ(entries(data::writable_file_extensions), writable);
    EXPECT_EQ(entries(data::unwritable_file_extensions), recognised - writable);
    // "360" comes first and "xmp" last in the table's order, because digits sort before letters.
    EXPECT_EQ(*data::writable_file_extensions.begin(), "360");
    EXPECT_EQ(*data::writable_file_extensions.rbegin(), "xmp");
    EXPECT_EQ(data::writable_file_extensions.count("jpg"), 1u);
    EXPECT_EQ(data::writable_file_extensions.count("bmp"), 0u);
    EXPECT_EQ(data::writable_file_extensions.count("tga"), 0u);
    for (char const* name : { "bmp", "j2c", "ico", "exr" })
        EXPECT_EQ(data::unwritable_file_extensions.count(name), 1u) << name;
    EXPECT_EQ(data::unwritable_file_extensions.count("jpg"), 0u);
    // Exactly these three dates, in this order.
    EXPECT_EQ(
        data::filesystem_tags, std::vector<std::string_view>({ "FileAccessDate", "FileCreateDate", "FileModifyDate" }));
}

TEST(exiftool_data, remove_nonwriteable_tags)
{
    struct case_t {
        QStringList in;
        bool keep_file_name;
        QStringList out;
    };
    // With keep_file_name set, FileName and Directory survive. Without it they go along with the
    // read-only tags. FileAccessDate is always dropped, while the create and modify dates are
    // kept.
    case_t const cases[] = {
        { { "FileSize", "MIMEType", "Warning", "FileName", "Directory", "LookName", "ThumbnailOffset" }, false, {} },
        { { "FileSize", "MIMEType", "Warning", "FileName", "Directory", "LookName", "ThumbnailOffset" }, true,
            { "Directory", "FileName" } },
        { { "FileModifyDate", "FileCreateDate", "FileAccessDate" }, false, { "FileCreateDate", "FileModifyDate" } },
        { {}, false, {} },
        // Group-prefixed keys are not the table's names...
        { { "System:FileSize", "Composite:Megapixels" }, false, { "Composite:Megapixels", "System:FileSize" } },
        // ...but the pseudo-tags that move, link or re-own the file go in any
        // case and group, and so do names ExifTool would not take as one tag.
        { { "SymLink", "hardlink", "XMP-ev:TestName", "FILEPERMISSIONS", "System:FileName", "filename", "Geotag",
              "FileUserID", "All", "XMP-ev:all", "TagsFromFile", "csv", "Keywords-", "Bad Key", "Artist" },
            true, { "Artist" } },
        { { "LookAmount", "OverrideLookVignette", "SamplesPerPixel", "Compression", "RowsPerStrip", "BitsPerSample",
              "ThumbnailLength", "PhotoshopThumbnail", "Copyright" },
            false, { "Copyright" } },
    };
    for (case_t const& c : cases) {
        hv::exif_tag_map const tags = tags_named(c.in);
        // The copy proves that the filter returns a new map instead of editing the one it is
        // given.
        hv::exif_tag_map const before = tags;
        EXPECT_EQ(names_of(hv::exiftool::remove_nonwriteable_tags(tags, c.keep_file_name)), c.out)
            << c.in.join(',').toStdString();
        EXPECT_EQ(tags, before);
    }
    // Tags as a camera file carries them pass whole.
    hv::exif_tag_map const camera { { "ColorSpace", "sRGB" }, { "ExifImageHeight", "30" }, { "ExifImageWidth", "40" },
        { "InteropIndex", "R98 - DCF basic file (sRGB)" }, { "Orientation#", "1" } };
    // A key with the "#" suffix, such as "Orientation#", passes unchanged.
    EXPECT_EQ(hv::exiftool::remove_nonwriteable_tags(camera, false), camera);
}

TEST(exiftool_data, binary_placeholders_are_not_written_back)
{
    hv::exif_tag_map const tags {
        { "ThumbnailImage", "(Binary data 663 bytes, use -b option to extract)" },
        { "PreviewImage", "(Binary data 12 bytes)" },
        { "Comment", "(Binary data is what I keep)" },
        { "Artist", "Ann" },
    };
    hv::exif_tag_map const expected { { "Artist", "Ann" }, { "Comment", "(Binary data is what I keep)" } };
    // A value counts as ExifTool's binary placeholder only when a byte count follows "(Binary
    // data", so a comment that merely starts the same way is kept.
    EXPECT_EQ(hv::exiftool::remove_nonwriteable_tags(tags, false), expected);
}
