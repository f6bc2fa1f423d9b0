// The first directory of a TIFF as FreeImage's reader sees it: the IPTC
// entry of a big-endian file, which the reader swaps past the end of its
// copy, is hidden, and only there; the EXIF pointer is hidden where the
// directory holds an ICC profile as well.
#include "hv/io/byte_order.h"
#include "hv/io/image_load_fixups.h"
#include "hv/io/tiff_layout.h"
#include "support/exiftool_files.h"
#include "support/text_file.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The tags of the first directory once the patch is laid over the bytes.
std::vector<uint64_t> first_directory_tags(QByteArray bytes, hv::byte_patch const& patch)
{
    if (!patch.bytes.empty())
        std::memcpy(bytes.data() + patch.offset, patch.bytes.data(), patch.bytes.size());
    auto const* data = reinterpret_cast<unsigned char const*>(bytes.constData());
    hv::tiff_directory const d = hv::find_tiff_directory(data, std::size_t(bytes.size()));
    std::vector<uint64_t> tags;
    for (uint64_t i = 0; d.found && i < d.count; ++i)
        tags.push_back(hv::read_uint(data + d.first_entry + i * d.entry_bytes(), 2, d.big_endian));
    return tags;
}

bool holds(std::vector<uint64_t> const& tags, uint64_t tag) { return std::count(tags.begin(), tags.end(), tag) > 0; }

} // namespace

TEST(image_load_fixups, the_iptc_entry_of_a_big_endian_tiff_is_hidden_from_freeimage)
{
    QTemporaryDir dir;
    QString const big_endian = TW_TEST_DATA_DIR "/images/be-rgba16-lzw-exiftool-tags.tif";
    QString const little_endian = dir.filePath("little-endian.tif");
    // The same file in little-endian order, given its IPTC block again (the
    // copy leaves it out).
    ASSERT_EQ(QProcess::execute("tiffcp", { "-L", big_endian, little_endian }), 0);
    ASSERT_TRUE(tw_test::exiftool_write(little_endian, { "-IPTC:Keywords=iptc keyword" }));
    constexpr uint64_t iptc = 0x83BB;
    constexpr uint64_t exif = 0x8769;
    struct case_ {
        QString file;
        bool iptc_hidden;
    };
    for (case_ const& c : { case_ { big_endian, true }, case_ { little_endian, false } }) {
        SCOPED_TRACE(c.file.toStdString());
        QByteArray const bytes = tw_test::file_contents(c.file);
        std::vector<uint64_t> const own = first_directory_tags(bytes, {});
        ASSERT_TRUE(holds(own, iptc));
        std::vector<uint64_t> const seen = first_directory_tags(bytes, hv::tiff_entries_hidden_from_freeimage(bytes));
        EXPECT_EQ(holds(seen, iptc), !c.iptc_hidden);
        // Nothing else goes: the file has no ICC profile beside its EXIF.
        EXPECT_EQ(seen.size(), own.size() - (c.iptc_hidden ? 1 : 0));
        EXPECT_EQ(holds(seen, exif), holds(own, exif));
    }
}
