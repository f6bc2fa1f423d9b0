/*
 * Tests the .hvlut document of hv::lut_rgba_variable, written by save_as_hvlut as JSON text and
 * read by load_hvlut. The tests pin the exact text of a 17-edge save and a round trip at edge 9.
 * They also cover the edge-256 form, which keeps the whole 4096 x 4096 cache as a Base64 PNG under
 * values_full. Malformed documents must fail and leave edge, name and nodes as they were. Further
 * tests refuse a PNG of the wrong stated size before decoding, read only regular files and write
 * no non-finite node.
 */
#include "hv/lut/lut_rgba_variable.h"

#include "hv/core/json.h"
#include "support/deadline.h"
#include "support/look_lut.h"
#include "support/special_files.h"
#include "support/text_file.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <png.h>

#include <limits>
#include <sys/resource.h>
#include <vector>

namespace {

// A failed open is recorded as a test failure rather than stopping the test.
QByteArray contents(QString const& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Joins count copies of node with commas and no outer brackets; node_list(2, "[1]") gives
// "[1],[1]".
QByteArray node_list(int count, const char* node)
{
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += (i ? "," : "") + QByteArray(node);
    return list;
}

// A PNG of width x height transparent pixels, written row by row: a few
// hundred kilobytes that decode to width x height x 4 bytes.
QByteArray empty_png(int width, int height)
{
    QByteArray png;
    // No setjmp error handler is set up, so this helper assumes libpng meets no error while
    // writing to memory.
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    png_set_write_fn(
        writer, &png,
        [](png_structp p, png_bytep data, png_size_t size) {
            // png_get_io_ptr returns the &png given to png_set_write_fn, so every chunk libpng
            // emits is appended to the result.
            static_cast<QByteArray*>(png_get_io_ptr(p))->append(reinterpret_cast<char const*>(data), int(size));
        },
        nullptr);
    // Fast compression and no row filter keep a 6144-row image quick to write, and all-zero rows
    // still shrink to a small file.
    png_set_compression_level(writer, 1);
    png_set_filter(writer, 0, PNG_FILTER_NONE);
    png_set_IHDR(writer, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer, info);
    // One zeroed RGBA row of width * 4 bytes is written for every row.
    std::vector<png_byte> row(size_t(width) * 4, 0);
    for (int y = 0; y < height; ++y)
        png_write_row(writer, row.data());
    png_write_end(writer, info);
    png_destroy_write_struct(&writer, &info);
    return png;
}

// The largest resident size of this process so far, in kilobytes.
long peak_kilobytes()
{
    // The peak only grows, so callers take a difference of two readings to see how much the
    // process reached in between.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST(lut_hvlut, document_text)
{
    QTemporaryDir dir;
    QString const path = dir.filePath("look.hvlut");
    hv::lut_rgba_variable look = tw_test::make_look_lut();
    look.name = "Warm \"evening\"";
    // The second argument becomes "name" and look.name becomes "title", with its quotes escaped;
    // the author's UTF-8 bytes must appear unescaped.
    ASSERT_TRUE(look.save_as_hvlut(path, "My look", "Tonewright", QString::fromUtf8("J\xC3\xB6rg")));
    QByteArray const text = contents(path);
    QList<QByteArray> const lines = text.split('\n');
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[0], "{");
    EXPECT_EQ(lines[1], "    \"name\": \"My look\",");
    // A braced UUID, 36 characters of lowercase hex and dashes, is new on each save.
    EXPECT_TRUE(QRegularExpression("^    \"uuid\": \"\\{[0-9a-f-]{36}\\}\",$").match(lines[2]).hasMatch())
        << lines[2].data();
    EXPECT_EQ(lines[3], "    \"title\": \"Warm \\\"evening\\\"\",");
    EXPECT_EQ(lines[4], "    \"program_name\": \"Tonewright\",");
    EXPECT_EQ(lines[5], "    \"author_name\": \"J\xC3\xB6rg\",");
    EXPECT_EQ(lines[6], "    \"edge_length\": 17,");
    // make_look_lut's first node, printed with six decimals.
    EXPECT_TRUE(lines[7].startsWith("    \"values\": [[0.080000, 0.000000, 0.030000, 1.000000], ["));
    // Only a node's last value precedes "]", so this counts all 17^3 = 4913 nodes with alpha 1.
    EXPECT_EQ(text.count("1.000000]"), 4913);
    EXPECT_TRUE(text.endsWith("]]\n}"));

    // A second save differs only in the UUID.
    QString const again = dir.filePath("again.hvlut");
    ASSERT_TRUE(look.save_as_hvlut(again, "My look", "Tonewright", QString::fromUtf8("J\xC3\xB6rg")));
    QList<QByteArray> other = contents(again).split('\n');
    EXPECT_NE(other[2], lines[2]);
    // Copying the UUID line across shows that everything else in the text is the same on each
    // save.
    other[2] = lines[2];
    EXPECT_EQ(other, lines);

    EXPECT_FALSE(look.save_as_hvlut("/nonexistent-folder/x.hvlut", "", "", ""));
    QString const full = tw_test::full_disk_path(dir.path(), "full.hvlut");
    if (!full.isEmpty()) {
        EXPECT_FALSE(look.save_as_hvlut(full, "", "", ""));
    }
}

TEST(lut_hvlut, round_trip)
{
    QTemporaryDir dir;
    QString const path = dir.filePath("look.hvlut");
    hv::lut_rgba_variable look = tw_test::make_look_lut(9);
    look.name = "Title";
    ASSERT_TRUE(look.save_as_hvlut(path, "n", "p", "a"));
    // Starting from edge 17 shows the load replaces the edge and the node count.
    hv::lut_rgba_variable read(17, true);
    ASSERT_TRUE(read.load_hvlut(path));
    EXPECT_EQ(read.edge, 9u);
    EXPECT_EQ(read.name, "Title");
    ASSERT_EQ(read.nodes.size(), look.nodes.size());
    for (size_t i = 0; i < look.nodes.size(); ++i)
        for (int c = 0; c < 4; ++c)
            ASSERT_NEAR(read.nodes[i][c], look.nodes[i][c], 1e-6) << i;
}

TEST(lut_hvlut, full_table_of_edge_256)
{
    QTemporaryDir dir;
    QString const path = dir.filePath("full.hvlut");
    // 4096 * 4096 words is 256^3, one word per 8-bit colour; the edge and cache are set by hand
    // while nodes still hold edge 2's eight.
    hv::lut_rgba_variable lut(2, true);
    lut.edge = 256;
    lut.cache = hv::lut_cache(4096 * 4096);
    for (uint32_t i = 0; i < 4096u * 4096u; ++i)
        lut.cache.data()[i] = 0xFF000000u | ((i * 2654435761u) & 0x00FFFFFFu);
    ASSERT_TRUE(lut.save_as_hvlut(path, "", "", ""));
    QByteArray const text = contents(path);
    EXPECT_TRUE(text.contains("\"values_full\": \"iVBORw0KGgo")) << "Base64 of a PNG";
    EXPECT_FALSE(text.contains("\"values\""));

    hv::lut_rgba_variable read(17, true);
    ASSERT_TRUE(read.load_hvlut(path));
    EXPECT_EQ(read.edge, 256u);
    ASSERT_EQ(read.cache.size(), 4096u * 4096u);
    // After loading, nodes also hold one entry per table word.
    ASSERT_EQ(read.nodes.size(), 4096u * 4096u);
    // The first and last words and word 4096 sit at row boundaries; 123457 is 0x01E241, so it is r
    // = 1, g = 226, b = 65.
    for (uint32_t i : { 0u, 1u, 4095u, 4096u, 123457u, 4096u * 4096u - 1 }) {
        uint32_t const word = lut.cache.data()[i];
        EXPECT_EQ(read.cache.data()[i], word);
        // Word L = r * 65536 + g * 256 + b is the node of (r, g, b).
        hv::lut_rgba_variable::color const c = read.sample8(int(i >> 16), int((i >> 8) & 255), int(i & 255));
        // c[2] is compared with the red byte (bits 16..23) and c[0] with the blue byte (bits
        // 0..7).
        EXPECT_FLOAT_EQ(c[2], float((word >> 16) & 255) / 255.0f) << i;
        EXPECT_FLOAT_EQ(c[0], float(word & 255) / 255.0f) << i;
    }
}

TEST(lut_hvlut, rejected_documents_leave_the_lut_unchanged)
{
    QTemporaryDir dir;
    QString const path = dir.filePath("bad.hvlut");
    // Edge 2 needs 2^3 = 8 nodes.
    QByteArray const eight = node_list(8, "[0.5,0.5,0.5,1.0]");
    struct row {
        const char* what;
        QByteArray text;
    };
    // 2642246 is the smallest edge whose cube exceeds 2^64 - 1, and 1e39 is beyond the largest
    // float.
    row const rows[] = {
        { "not an object", "[1,2]" },
        { "no edge", "{\"title\":\"t\",\"values\":[" + eight + "]}" },
        { "edge as text", "{\"edge_length\":\"2\",\"values\":[" + eight + "]}" },
        { "edge 1", "{\"edge_length\":1,\"values\":[[0.5,0.5,0.5,1.0]]}" },
        { "edge 0", "{\"edge_length\":0,\"values\":[]}" },
        { "negative edge", "{\"edge_length\":-2,\"values\":[" + eight + "]}" },
        { "edge whose cube overflows", "{\"edge_length\":2642246,\"values\":[" + eight + "]}" },
        { "too few nodes", "{\"edge_length\":2,\"values\":[" + node_list(7, "[0.5,0.5,0.5,1.0]") + "]}" },
        { "too many nodes", "{\"edge_length\":2,\"values\":[" + node_list(9, "[0.5,0.5,0.5,1.0]") + "]}" },
        { "three numbers", "{\"edge_length\":2,\"values\":[" + node_list(8, "[0.5,0.5,0.5]") + "]}" },
        { "five numbers", "{\"edge_length\":2,\"values\":[" + node_list(8, "[0.5,0.5,0.5,1.0,1.0]") + "]}" },
        { "text in a node", "{\"edge_length\":2,\"values\":[" + node_list(8, "[0.5,\"x\",0.5,1.0]") + "]}" },
        { "values not an array", "{\"edge_length\":2,\"values\":\"x\"}" },
        { "edge 256 without table", "{\"edge_length\":256,\"values_full\":\"aGVsbG8=\"}" },
        { "number too large for a float", "{\"edge_length\":2,\"values\":[" + node_list(7, "[0.5,0.5,0.5,1.0]")
                + ",[0.5,1e39,0.5,1.0]]}" },
        { "number of 400 digits", "{\"edge_length\":2,\"values\":[" + node_list(7, "[0.5,0.5,0.5,1.0]") + ",[0.5,"
                + QByteArray(400, '9') + ".0,0.5,1.0]]}" },
        { "truncated", "{\"edge_length\":2,\"values\":[" + eight.left(40) },
        { "empty", "" },
    };
    for (auto const& r : rows) {
        tw_test::write_text(path, r.text);
        // Each row starts from a known LUT, so any field changed by a failed load shows.
        hv::lut_rgba_variable lut = tw_test::make_look_lut();
        lut.name = "kept";
        EXPECT_FALSE(lut.load_hvlut(path)) << r.what;
        EXPECT_EQ(lut.edge, 17u) << r.what;
        EXPECT_EQ(lut.name, "kept") << r.what;
        EXPECT_TRUE(lut.nodes == tw_test::make_look_lut().nodes) << r.what;
    }
    hv::lut_rgba_variable lut(17, true);
    EXPECT_FALSE(lut.load_hvlut(dir.filePath("missing.hvlut")));

    // Integers are numbers too.
    tw_test::write_text(path, "{\"edge_length\":2,\"values\":[" + node_list(8, "[0,1,0.5,1]") + "]}");
    ASSERT_TRUE(lut.load_hvlut(path));
    EXPECT_EQ(lut.edge, 2u);
    EXPECT_EQ(lut.nodes[7], hv::lut_rgba_variable::color(0.0f, 1.0f, 0.5f, 1.0f));
}

// The full table's picture is measured by its PNG header before it is
// decoded: a document of a few hundred kilobytes stating 6144 x 6144 pixels
// (144 MB once decoded) is refused without that memory.
TEST(lut_hvlut, a_table_of_the_wrong_size_is_refused_by_its_header)
{
    QTemporaryDir dir;
    QString const path = dir.filePath("stated.hvlut");
    // 6144 * 6144 * 4 bytes is about 144 MiB decoded, while edge 256 needs 4096 x 4096.
    tw_test::write_text(path,
        "{\"edge_length\":256,\"values_full\":\"" + empty_png(6144, 6144).toBase64() + "\"}");
    hv::lut_rgba_variable lut = tw_test::make_look_lut();
    long const before = peak_kilobytes();
    EXPECT_FALSE(lut.load_hvlut(path));
    // 64 * 1024 kilobytes is far below the decoded size, so the size can only be refused by
    // reading the PNG header.
    EXPECT_LT(peak_kilobytes() - before, 64 * 1024);
    EXPECT_EQ(lut.edge, 17u);
}

// A name that leads to no regular file is refused at once: the FIFO is not
// waited on, /dev/zero is not read.
TEST(lut_hvlut, only_regular_files_are_read)
{
    tw_test::deadline limit(30);
    QTemporaryDir dir;
    for (QString const& path : tw_test::names_of_no_regular_file(dir.path(), ".hvlut")) {
        hv::lut_rgba_variable lut = tw_test::make_look_lut();
        EXPECT_FALSE(lut.load_hvlut(path)) << path.toStdString();
        EXPECT_TRUE(lut.nodes == tw_test::make_look_lut().nodes) << path.toStdString();
    }
}

// A LUT holding NaN or infinity would give a document the reader refuses:
// nothing is written, and a file already there stays as it was.
TEST(lut_hvlut, values_that_cannot_be_read_back_are_not_written)
{
    QTemporaryDir dir;
    QString const path = dir.filePath("look.hvlut");
    // The existing file lets the test show that a refused save leaves it as it was.
    tw_test::write_text(path, "old");
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
             -std::numeric_limits<float>::infinity() }) {
        hv::lut_rgba_variable lut(17, true);
        lut.nodes[100][1] = bad;
        // Stderr is captured to check the reason reported for refusing the save.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(lut.save_as_hvlut(path, "look", "Tonewright", QString()));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("not a finite number"), std::string::npos);
        EXPECT_EQ(tw_test::file_contents(path), "old");
    }
    // Hidden files are listed too, so no leftover file from an unfinished write can pass unseen.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "look.hvlut" });
}
