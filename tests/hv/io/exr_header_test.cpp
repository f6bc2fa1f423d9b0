// The check of OpenEXR headers made before the image library reads them:
// files FreeImage writes pass, and each kind of malformed header is refused.
#include "hv/io/exr_header.h"

#include "support/address_space.h"
#include "support/text_file.h"

#include <FreeImage.h>
#include <QByteArray>
#include <QDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A 4 x 3 float image as FreeImage writes it with the given compression.
QByteArray exr_file(int flags)
{
    FIBITMAP* dib = FreeImage_AllocateT(FIT_RGBAF, 4, 3);
    for (unsigned y = 0; y < 3; ++y) {
        auto* row = reinterpret_cast<FIRGBAF*>(FreeImage_GetScanLine(dib, int(y)));
        for (unsigned x = 0; x < 4; ++x)
            row[x] = FIRGBAF { 0.25f * float(x), 0.5f, 0.3f * float(y), 1.0f };
    }
    FIMEMORY* memory = FreeImage_OpenMemory();
    EXPECT_TRUE(FreeImage_SaveToMemory(FIF_EXR, dib, memory, flags));
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    QByteArray const bytes(reinterpret_cast<char const*>(data), int(size));
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(dib);
    return bytes;
}

bool sound(QByteArray const& bytes, uint64_t largest = uint64_t(1) << 30, hv::exr_window_size* window = nullptr)
{
    return hv::exr_header_is_sound(
        reinterpret_cast<unsigned char const*>(bytes.constData()), size_t(bytes.size()), largest, window);
}

// Offset of an attribute's value: after its name, its type and the size.
int value_at(QByteArray const& bytes, QByteArray const& name)
{
    int const at = bytes.indexOf(name + '\0');
    EXPECT_GT(at, 0) << name.constData();
    int const type_end = bytes.indexOf('\0', at + name.size() + 1);
    return type_end + 1 + 4;
}

void put_int(QByteArray& bytes, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(v >> (8 * i));
}

QByteArray le32(uint32_t v)
{
    QByteArray bytes(4, '\0');
    put_int(bytes, 0, v);
    return bytes;
}

QByteArray attribute(QByteArray const& name, QByteArray const& type, QByteArray const& value, int stated)
{
    return name + '\0' + type + '\0' + le32(uint32_t(stated)) + value;
}

QByteArray attribute(QByteArray const& name, QByteArray const& type, QByteArray const& value)
{
    return attribute(name, type, value, value.size());
}

// An uncompressed file of exr_file's with one more attribute at the end of
// its header, its offset table moved along so that it stays readable.
QByteArray with_attribute(QByteArray const& extra)
{
    QByteArray bytes = exr_file(EXR_NONE);
    int const header_end = value_at(bytes, "screenWindowWidth") + 4;
    bytes.insert(header_end, extra);
    for (int line = 0; line < 3; ++line) {
        int const entry = header_end + extra.size() + 1 + 8 * line;
        uint32_t offset = 0;
        for (int i = 0; i < 4; ++i)
            offset |= uint32_t(uint8_t(bytes[entry + i])) << (8 * i);
        put_int(bytes, entry, offset + uint32_t(extra.size()));
    }
    return bytes;
}

bool freeimage_reads(QByteArray bytes)
{
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()));
    FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_EXR, memory, 0);
    FreeImage_CloseMemory(memory);
    bool const read = dib && FreeImage_GetWidth(dib) == 4 && FreeImage_GetHeight(dib) == 3;
    FreeImage_Unload(dib);
    return read;
}

} // namespace

TEST(exr_header, files_freeimage_writes_are_sound)
{
    for (int flags : { EXR_NONE, EXR_ZIP, EXR_PIZ, EXR_FLOAT }) {
        QByteArray const bytes = exr_file(flags);
        hv::exr_window_size window;
        EXPECT_TRUE(sound(bytes, uint64_t(1) << 30, &window)) << flags;
        EXPECT_EQ(window.width, 4u) << flags;
        EXPECT_EQ(window.height, 3u) << flags;
        EXPECT_TRUE(sound(bytes, 12)) << flags;
        EXPECT_FALSE(sound(bytes, 11)) << flags;
    }
}

TEST(exr_header, malformed_headers_are_refused)
{
    QByteArray const good = exr_file(EXR_NONE);
    struct change {
        char const* what;
        std::function<void(QByteArray&)> apply;
    };
    std::vector<change> const changes = {
        { "not EXR", [](QByteArray& b) { b[0] = 'x'; } },
        { "cut in the header", [](QByteArray& b) { b.truncate(value_at(b, "dataWindow")); } },
        { "cut in the offset table", [](QByteArray& b) { b.truncate(b.indexOf("screenWindowWidth") + 40); } },
        { "attribute past the end", [](QByteArray& b) { put_int(b, value_at(b, "compression") - 4, 0x10000000); } },
        { "attribute of negative size", [](QByteArray& b) { put_int(b, value_at(b, "compression") - 4, 0xFFFFFFF0); } },
        { "no data window", [](QByteArray& b) { b.replace("dataWindow", "dataWindoX"); } },
        { "no channels", [](QByteArray& b) { b.replace("channels", "channelX"); } },
        { "empty data window", [](QByteArray& b) { put_int(b, value_at(b, "dataWindow") + 8, 0xFFFFFFFF); } },
        { "data window larger than the file", [](QByteArray& b) { put_int(b, value_at(b, "dataWindow") + 8, 1 << 26); } },
        { "unknown compression", [](QByteArray& b) { b[value_at(b, "compression")] = 42; } },
        { "unknown version flags", [](QByteArray& b) { b[7] = 0x40; } },
        { "name without end", [](QByteArray& b) { b.truncate(value_at(b, "channels") - 12); } },
    };
    for (change const& c : changes) {
        QByteArray bytes = good;
        c.apply(bytes);
        EXPECT_FALSE(sound(bytes)) << c.what;
    }
}

TEST(exr_header, the_fuzzed_files_are_refused)
{
    QStringList const names = QDir(TW_TEST_DATA_DIR "/fuzz/image_memory").entryList({ "hostile-*.exr" });
    ASSERT_EQ(names.size(), 5);
    for (QString const& name : names)
        EXPECT_FALSE(sound(tw_test::file_contents(TW_TEST_DATA_DIR "/fuzz/image_memory/" + name))) << name.toStdString();
}

// The data of the chunks the offset table points to must hold the data
// window's pixels at the densest its compression can pack them: a window
// widened over lines of a few bytes (one such file: 16,777,217 pixels wide
// in 2.9 kB, decoded for half a minute into gigabytes) is refused.
TEST(exr_header, the_data_window_is_paid_for_by_the_chunks)
{
    for (int flags : { EXR_NONE, EXR_ZIP, EXR_PIZ, EXR_PXR24, EXR_B44, EXR_FLOAT }) {
        QByteArray bytes = exr_file(flags);
        EXPECT_TRUE(sound(bytes)) << flags;
        put_int(bytes, value_at(bytes, "dataWindow") + 8, 1 << 20);
        EXPECT_FALSE(sound(bytes)) << flags;
    }
    QByteArray doubled = exr_file(EXR_NONE);
    put_int(doubled, value_at(doubled, "dataWindow") + 8, 7);
    EXPECT_FALSE(sound(doubled));
}

// The screen attributes only say how to show the image: a file without them
// (video tools write no pixel aspect ratio) is read with their defaults.
TEST(exr_header, screen_attributes_are_optional)
{
    EXPECT_TRUE(sound(tw_test::file_contents(TW_TEST_DATA_DIR "/images/exr_without_pixel_ratio.exr")));
    for (char const* name : { "pixelAspectRatio", "screenWindowCenter", "screenWindowWidth" }) {
        QByteArray bytes = exr_file(EXR_NONE);
        QByteArray renamed(name);
        renamed[0] = 'X';
        bytes.replace(QByteArray(name) + '\0', renamed + '\0');
        EXPECT_TRUE(sound(bytes)) << name;
    }
}

// OpenEXR reads a value by its type whatever size the file states, so a
// value of another size has the attributes after it read from inside it
// (where a string may state gigabytes): each value must state the size its
// type reads. Extra attributes that do are read as before, by the check and
// by the library alike.
TEST(exr_header, each_value_states_the_size_its_type_reads)
{
    QByteArray const channel = QByteArray("Z\0", 2) + le32(2) + QByteArray(4, '\0') + le32(1) + le32(1);
    QByteArray const sound_extras[] = {
        attribute("notes", "string", "a note"),
        attribute("tags", "stringvector", le32(3) + "one" + le32(0) + le32(2) + "ab"),
        attribute("weights", "floatvector", QByteArray(8, '\0')),
        attribute("thumbnail", "preview", le32(1) + le32(1) + "\x10\x20\x30\xff"),
        attribute("mask", "chlist", channel + '\0'),
        attribute("framesPerSecond", "rational", le32(25) + le32(1)),
        attribute("owner", "someType", "opaque bytes"),
    };
    for (QByteArray const& extra : sound_extras) {
        QByteArray const bytes = with_attribute(extra);
        EXPECT_TRUE(sound(bytes)) << extra.constData();
        EXPECT_TRUE(freeimage_reads(bytes)) << extra.constData();
    }
    struct wrong {
        char const* what;
        QByteArray extra;
    };
    wrong const wrongs[] = {
        { "rational stated longer", attribute("framesPerSecond", "rational", QByteArray(12, '\0')) },
        { "float stated shorter", attribute("gamma", "float", QByteArray(2, '\0')) },
        { "box stated longer", attribute("region", "box2i", QByteArray(20, '\0')) },
        { "channel list with bytes after its end", attribute("mask", "chlist", channel + '\0' + "xyz") },
        { "channel list without its end", attribute("mask", "chlist", channel) },
        { "float vector of a part of a float", attribute("weights", "floatvector", QByteArray(6, '\0')) },
        { "string vector past its value", attribute("tags", "stringvector", le32(9) + "one") },
        { "string vector of negative length", attribute("tags", "stringvector", le32(0xFFFFFFFF)) },
        { "preview of more pixels than it holds", attribute("thumbnail", "preview", le32(2) + le32(1) + "abcd") },
    };
    for (wrong const& w : wrongs)
        EXPECT_FALSE(sound(with_attribute(w.extra))) << w.what;
}

// A header is read where it lies: a part's type as long as the file, and the
// offset table of a picture of millions of lines, are not copied.
TEST(exr_header, long_values_and_tables_are_read_in_place)
{
    FIMEMORY* memory = FreeImage_OpenMemory();
    FIBITMAP* tall = FreeImage_AllocateT(FIT_FLOAT, 1, 3 << 20);
    EXPECT_TRUE(FreeImage_SaveToMemory(FIF_EXR, tall, memory, EXR_NONE));
    FreeImage_Unload(tall);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    struct row {
        char const* name;
        QByteArray bytes;
    };
    for (row const& r : { row { "a long type", with_attribute(attribute("type", "string", QByteArray(40 << 20, 'x'))) },
             row { "millions of lines", QByteArray::fromRawData(reinterpret_cast<char const*>(data), int(size)) } }) {
        SCOPED_TRACE(r.name);
        tw_test::memory_peak peak;
        ASSERT_TRUE(peak.restart());
        bool const is_sound = sound(r.bytes);
        long const growth = peak.growth_kb();
        EXPECT_TRUE(is_sound);
        EXPECT_LT(growth, 8 * 1024);
    }
    FreeImage_CloseMemory(memory);
}

// OpenEXR reads every attribute into a map of its own: a header of more than
// the most, which no writer comes near, is refused before it is read.
TEST(exr_header, attributes_past_the_most_are_refused)
{
    QByteArray const one = attribute("note", "int", le32(7));
    EXPECT_TRUE(sound(with_attribute(one.repeated(60000))));
    EXPECT_FALSE(sound(with_attribute(one.repeated(int(hv::exr_most_attributes)))));
}
