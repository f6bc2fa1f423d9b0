/*
 * Checks the ICC device-link code against its embedded template profile, reading the raw bytes
 * with big-endian helpers and comparing them with what `hv::icc::profile` reads and writes. Each
 * test starts by calling `read` on the template and only then edits the header, the texts or the
 * A2B0 colour table before calling `write`. The written bytes are then checked offset by offset,
 * or handed to md5sum, Little CMS, exiftool and transicc, which must accept the profile and agree
 * with the LUT it was built from.
 */
#include "hv/io/icc_profile.h"

#include "hv/lut/lut_rgba_variable.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

// Reads four bytes at `at` as one big-endian word, as every ICC number is stored; for example the
// bytes 00 00 76 30 give 30256.
uint32_t be32(bytes const& b, size_t at)
{
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

bytes template_bytes() { return bytes(hv::icc::template_data, hv::icc::template_data + hv::icc::template_size); }

struct table_entry {
    std::string sig;
    uint32_t offset, size;
};

// The tag count sits at byte 128, and from byte 132 each entry takes 12 bytes: signature, offset
// and size, so entry 1 starts at byte 144.
std::vector<table_entry> tag_table(bytes const& b)
{
    std::vector<table_entry> result;
    for (uint32_t i = 0; i < be32(b, 128); ++i) {
        size_t const at = 132 + 12 * i;
        result.push_back({ std::string(reinterpret_cast<char const*>(&b[at]), 4), be32(b, at + 4), be32(b, at + 8) });
    }
    return result;
}

// The ICC profile ID computed by another program: md5sum over the bytes with
// flags, rendering intent and ID zeroed.
QByteArray md5sum_of_profile(bytes b)
{
    // `b` is taken by value, so zeroing flags (44), rendering intent (64) and the ID (84..99)
    // leaves the caller's bytes intact.
    std::memset(&b[44], 0, 4);
    std::memset(&b[64], 0, 4);
    std::memset(&b[84], 0, 16);
    QProcess md5;
    md5.start("md5sum", { "-" });
    md5.write(reinterpret_cast<char const*>(b.data()), qint64(b.size()));
    md5.closeWriteChannel();
    md5.waitForFinished();
    // md5sum prints 32 lower-case hex digits followed by " -"; only the digits are kept, which
    // matches the lower-case output of `profile_id`.
    return md5.readAllStandardOutput().left(32);
}

QByteArray profile_id(bytes const& b) { return QByteArray(reinterpret_cast<char const*>(&b[84]), 16).toHex(); }

// Takes the first record only; `at` throws if the tag holds none.
std::u16string text(hv::icc::mluc_tag const& tag) { return tag.records.at(0).text; }

} // namespace

// The generated template has exactly the layout the editor link relies on.
TEST(icc_template, layout)
{
    bytes const t = template_bytes();
    // Byte 0 holds the whole profile's size and byte 12 its device class.
    EXPECT_EQ(be32(t, 0), 30256u);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(&t[12]), 4), "link");
    auto const table = tag_table(t);
    ASSERT_EQ(table.size(), 4u);
    std::vector<table_entry> const expected
        = { { "desc", 180, 52 }, { "cprt", 232, 110 }, { "pseq", 344, 116 }, { "A2B0", 460, 29796 } };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(table[i].sig, expected[i].sig);
        EXPECT_EQ(table[i].offset, expected[i].offset) << expected[i].sig;
        EXPECT_EQ(table[i].size, expected[i].size) << expected[i].sig;
    }
    size_t const a2b0 = 460;
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(&t[a2b0]), 4), "mAB ");
    // The mAB header's offsets to the B curves, matrix, M curves, CLUT and A curves, all relative
    // to the tag start at 460.
    for (auto [field, offset] : { std::pair { 12, 32 }, { 16, 68 }, { 20, 116 }, { 24, 152 }, { 28, 29652 } })
        EXPECT_EQ(be32(t, a2b0 + field), uint32_t(offset)) << field;
    // The CLUT's first grid count is 17 points, and byte 16 of the CLUT is its precision, 2 bytes
    // a value.
    EXPECT_EQ(t[a2b0 + 152], 17);
    EXPECT_EQ(t[a2b0 + 152 + 16], 2);
    EXPECT_EQ(profile_id(t), md5sum_of_profile(t));
}

TEST(icc_profile, reads_the_template)
{
    hv::icc::profile p;
    p.read(hv::icc::template_data);
    EXPECT_EQ(p.head.size, 30256u);
    EXPECT_EQ(p.head.version, 0x04000000u);
    EXPECT_EQ(p.head.cmm_type, hv::icc::make_signature("ADBE"));
    EXPECT_EQ(p.head.device_class, hv::icc::make_signature("link"));
    EXPECT_EQ(p.head.colour_space, hv::icc::make_signature("RGB "));
    EXPECT_EQ(p.head.connection_space, hv::icc::make_signature("RGB "));
    EXPECT_EQ(
        (std::vector<int> { p.head.year, p.head.month, p.head.day, p.head.hours, p.head.minutes, p.head.seconds }),
        (std::vector<int> { 2020, 3, 10, 11, 3, 6 }));
    // XYZ in s15.16 fixed point, where 0x10000 is 1.0 for Y.
    EXPECT_EQ(p.head.illuminant[0], 0xF6D6);
    EXPECT_EQ(p.head.illuminant[1], 0x10000);
    EXPECT_EQ(p.head.illuminant[2], 0xD32D);

    ASSERT_EQ(p.tags.size(), 4u);
    EXPECT_EQ(p.tags[0], p.description);
    EXPECT_EQ(p.tags[1], p.copyright);
    EXPECT_EQ(p.tags[3], p.a2b0);
    // The template's description keeps its terminating NUL as a character of the text.
    EXPECT_EQ(text(*p.description), std::u16string(u"neutral.3dl") + char16_t(0));
    EXPECT_EQ(std::memcmp(&p.description->records[0].language, "de", 2), 0);
    EXPECT_EQ(std::memcmp(&p.description->records[0].country, "DE", 2), 0);
    EXPECT_EQ(text(*p.copyright).size(), 41u);
    EXPECT_EQ(std::memcmp(&p.copyright->records[0].language, "en", 2), 0);
    EXPECT_EQ(p.a2b0->clut_offset, 152u);
    EXPECT_EQ(p.a2b0->input_channels, 3);
    EXPECT_EQ(p.a2b0->data.size(), 29796u);
    // The profile sequence tag is kept as some tag other than mluc.
    EXPECT_EQ(nullptr, dynamic_cast<hv::icc::mluc_tag*>(p.tags[2].get()));
}

// Written back unchanged: same size and offsets; only the copyright entry's
// padded size and the fresh profile ID differ from the template.
TEST(icc_profile, writes_the_template_back_unchanged)
{
    hv::icc::profile p;
    p.read(hv::icc::template_data);
    bytes const out = p.write();
    bytes const t = template_bytes();
    ASSERT_EQ(out.size(), 30256u);
    auto const table = tag_table(out);
    auto const original = tag_table(t);
    ASSERT_EQ(table.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(table[i].offset, original[i].offset);
    EXPECT_EQ(table[1].size, 112u);

    bytes masked = out;
    std::memcpy(&masked[84], &t[84], 16);
    // Byte 155 is the low byte of the size field of tag entry 1 (132 + 12 + 8 + 3); putting back
    // 110 makes it match the template.
    masked[132 + 12 + 11] = 110;
    EXPECT_EQ(masked, t);
    EXPECT_EQ(profile_id(out), md5sum_of_profile(out));
}

TEST(icc_profile, header_changes_and_excluded_fields)
{
    hv::icc::profile p;
    p.read(hv::icc::template_data);
    p.head.cmm_type = 0;
    p.head.primary_platform = 0;
    p.head.flags = 3;
    p.head.rendering_intent = 1;
    // 23:30:05 at UTC+1 becomes 22:30:05 UTC; year, month, day, hours and minutes are 16-bit
    // fields starting at byte 24.
    p.set_timestamp(QDateTime(QDate(2026, 12, 13), QTime(23, 30, 5), Qt::OffsetFromUTC, 3600));
    bytes const out = p.write();
    EXPECT_EQ(be32(out, 4), 0u);
    EXPECT_EQ(be32(out, 44), 3u);
    EXPECT_EQ(be32(out, 64), 1u);
    EXPECT_EQ(out[24] << 8 | out[25], 2026);
    EXPECT_EQ(out[31], 22); // converted to UTC
    EXPECT_EQ(out[33], 30);
    // The ID ignores flags and intent, as ICC requires.
    EXPECT_EQ(profile_id(out), md5sum_of_profile(out));
    p.head.flags = 0;
    p.head.rendering_intent = 0;
    // Changing only flags and intent must leave the ID unchanged, since both are zeroed before
    // hashing.
    EXPECT_EQ(profile_id(p.write()), profile_id(out));

    hv::icc::profile again;
    again.read(out.data());
    EXPECT_EQ(again.head.flags, 3u);
    EXPECT_EQ(again.head.hours, 22);
}

TEST(icc_profile, longer_description_moves_the_tags_behind_it)
{
    hv::icc::profile p;
    p.read(hv::icc::template_data);
    p.description->records[0].text = u"0123456789.3dl";
    p.copyright->records[0].text = u"Halvern";
    bytes const out = p.write();
    auto const table = tag_table(out);
    // mluc header of 16 bytes, one 12-byte name record, and 14 UTF-16 characters of 2 bytes each;
    // the new text has no NUL.
    EXPECT_EQ(table[0].size, 16u + 12 + 28);
    EXPECT_EQ(table[1].offset, 232u + 4);
    // "Halvern" is 14 bytes, giving 42, which is padded to 44 in the table.
    EXPECT_EQ(table[1].size, 16u + 12 + 16);
    EXPECT_EQ(table[2].offset, table[1].offset + table[1].size);
    EXPECT_EQ(table[3].offset, table[2].offset + 116);
    EXPECT_EQ(be32(out, 0), out.size());

    // The pseq tag travels byte for byte; the texts read back as written.
    bytes const t = template_bytes();
    EXPECT_TRUE(std::equal(t.begin() + 344, t.begin() + 344 + 116, out.begin() + table[2].offset));
    hv::icc::profile again;
    again.read(out.data());
    EXPECT_EQ(text(*again.description), u"0123456789.3dl");
    EXPECT_EQ(text(*again.copyright), u"Halvern");
    EXPECT_EQ(again.a2b0->data, p.a2b0->data);
}

// The format checks end the program with their message.
TEST(icc_profile_death, format_checks_are_fatal)
{
    // Each death case runs in a freshly started copy of the test binary; each message is a regular
    // expression, hence the escaped parentheses below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct mutation {
        size_t at;
        std::vector<unsigned char> value;
        char const* message;
    };
    std::vector<mutation> const cases = {
        { 36, { 'a', 'c', 's', 'x' }, "ICC header signature mismatch" },
        { 180, { 't', 'e', 'x', 't' }, "mluc tag signature not correct" },
        { 232 + 4, { 0, 0, 0x12, 0x34 }, "mluc tag reserved data is not 0 but 0x1234" },
        { 180 + 12, { 0, 0, 0, 16 }, "mluc tag name record size is not 12 but 16" },
        { 460, { 'm', 'f', 't', '2' }, "Unsupported A2B0 table type 'mft2'" },
        { 460 + 9, { 4 }, "CLUT input \\(3\\) and output \\(4\\) channel count not equal" },
    };
    for (auto const& c : cases) {
        bytes b = template_bytes();
        // Overwrites the template bytes at `at` with the case's value, leaving all others as they
        // are.
        std::copy(c.value.begin(), c.value.end(), b.begin() + c.at);
        EXPECT_DEATH(
            {
                hv::icc::profile p;
                p.read(b.data());
            },
            c.message);
    }
}

namespace {

uint16_t be16(bytes const& b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }

// A look that exchanges the channels and bends one of them: wrong axis order
// or channel order in the colour table shows at once.
hv::lut_rgba_variable swapped_look()
{
    hv::lut_rgba_variable lut(17, false);
    for (unsigned r = 0; r < 17; ++r)
        for (unsigned g = 0; g < 17; ++g)
            for (unsigned b = 0; b < 17; ++b) {
                float const R = r / 16.0f, G = g / 16.0f, B = b / 16.0f;
                // Stored blue, green, red, alpha: out red = B, green = R², blue = G.
                lut.nodes[lut.index(r, g, b)] = hv::lut_rgba_variable::color(G, R * R, B, 1.0f);
            }
    return lut;
}

bytes device_link(hv::lut_rgba_variable const& lut)
{
    hv::icc::profile p;
    p.read(hv::icc::template_data);
    // `replace_lut` checks the LUT's grid against the CLUT the template was read with, so `read`
    // must come first.
    p.a2b0->replace_lut(lut);
    return p.write();
}

} // namespace

TEST(icc_a2b0, identity_lut_values)
{
    bytes const out = device_link(hv::lut_rgba_variable(17, true));
    // The 16-bit values start 20 bytes into the CLUT (16 grid bytes, the precision byte, 3 padding
    // bytes): 152 + 20 = 172.
    size_t const values = 460 + 172;
    // Each value is k * 65535 / 16 rounded to nearest: k = 8 gives 32767.5, so 32768, and k = 9
    // gives 36863.4, so 36863.
    int const expected[17] = { 0, 4096, 8192, 12288, 16384, 20480, 24576, 28672, 32768, 36863, 40959, 45055, 49151,
        53247, 57343, 61439, 65535 };
    for (int k = 0; k < 17; ++k) {
        // Nodes take 6 bytes (three 16-bit outputs) and blue has stride 1, green 17 and red 289.
        size_t const node = values + 6 * (k + 17 * (k + 17 * k));
        EXPECT_EQ(be16(out, node), expected[k]) << k;
        EXPECT_EQ(be16(out, node + 2), expected[k]) << k;
        EXPECT_EQ(be16(out, node + 4), expected[k]) << k;
        EXPECT_EQ(be16(out, values + 6 * k + 4), expected[k]) << "blue runs fastest";
        EXPECT_EQ(be16(out, values + 6 * 289 * k), expected[k]) << "red runs slowest";
    }
    // Everything outside the value area stays as the template has it.
    bytes const t = template_bytes();
    EXPECT_TRUE(std::equal(t.begin() + 460, t.begin() + values, out.begin() + 460));
    // The value area spans 17 * 17 * 17 * 6 = 29478 bytes; the curves after it are untouched.
    EXPECT_TRUE(std::equal(t.begin() + values + 17 * 17 * 17 * 6, t.end(), out.begin() + values + 17 * 17 * 17 * 6));
}

TEST(icc_a2b0, node_order_and_saturation)
{
    hv::lut_rgba_variable lut = swapped_look();
    // Given in stored order, so red is NaN, green 1.7 and blue -0.5; all three must clamp to 0,
    // 65535 and 0.
    lut.nodes[lut.index(16, 0, 3)] = hv::lut_rgba_variable::color(-0.5f, 1.7f, std::nanf(""), 1.0f);
    bytes const out = device_link(lut);
    size_t const values = 460 + 172;
    // Node (r=2, g=5, b=7): red = 7/16, green = (2/16)², blue = 5/16.
    size_t const node = values + 6 * (7 + 17 * (5 + 17 * 2));
    // 7/16 * 65535 = 28671.6, so 28672; (2/16)² is 1/64, giving 1024; 5/16 gives 20480.
    EXPECT_EQ(be16(out, node), 28672);
    EXPECT_EQ(be16(out, node + 2), 1024);
    EXPECT_EQ(be16(out, node + 4), 20480);
    size_t const odd = values + 6 * (3 + 17 * (0 + 17 * 16));
    EXPECT_EQ(be16(out, odd), 0);
    EXPECT_EQ(be16(out, odd + 2), 65535);
    EXPECT_EQ(be16(out, odd + 4), 0);
}

TEST(icc_a2b0_death, grid_mismatch_is_fatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        device_link(hv::lut_rgba_variable(32, true)), "CLUT Axis 1 has wrong point count. Expected 17, got 32");
    bytes b = template_bytes();
    // Byte 4 of the CLUT is the grid count of a fifth input axis, which must stay 0 for three
    // inputs.
    b[460 + 152 + 4] = 5;
    EXPECT_DEATH(
        {
            hv::icc::profile p;
            p.read(b.data());
            p.a2b0->replace_lut(hv::lut_rgba_variable(17, true));
        },
        "CLUT Axis 4 is not 0 but 5");
    b = template_bytes();
    // Precision 1 means 8-bit CLUT values, which `replace_lut` refuses.
    b[460 + 152 + 16] = 1;
    EXPECT_DEATH(
        {
            hv::icc::profile p;
            p.read(b.data());
            p.a2b0->replace_lut(hv::lut_rgba_variable(17, true));
        },
        "CLUT precision unsupported");
}

// Little CMS opens what we write as a device link and grades like the LUT.
TEST(icc_a2b0, little_cms_transforms_like_the_lut)
{
    hv::lut_rgba_variable const lut = swapped_look();
    bytes const out = device_link(lut);
    cmsHPROFILE link = cmsOpenProfileFromMem(out.data(), cmsUInt32Number(out.size()));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(link), cmsSigLinkClass);
    EXPECT_EQ(cmsGetColorSpace(link), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(link), cmsSigRgbData);
    cmsHTRANSFORM transform
        = cmsCreateTransform(link, TYPE_RGB_16, nullptr, TYPE_RGB_16, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    ASSERT_NE(transform, nullptr);
    // A fixed seed makes the 2000 samples the same on every run.
    std::mt19937 gen(5);
    double worst = 0;
    for (int i = 0; i < 2000; ++i) {
        uint16_t in[3] = { uint16_t(gen() & 0xFFFF), uint16_t(gen() & 0xFFFF), uint16_t(gen() & 0xFFFF) };
        uint16_t result[3];
        cmsDoTransform(transform, in, result, 1);
        auto const want = lut.sample(in[0] / 65535.0f, in[1] / 65535.0f, in[2] / 65535.0f);
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(result[c] / 65535.0 - want[2 - c]));
    }
    // The template's input curves (steps of 4100 rather than 4096) and the
    // tetrahedral interpolation of Little CMS keep it near, not exact.
    EXPECT_LT(worst, 0.01);
    cmsDeleteTransform(transform);
    cmsCloseProfile(link);
}

// The command-line tools of other programs read it too.
TEST(icc_a2b0, transicc_and_exiftool_read_the_device_link)
{
    QTemporaryDir dir;
    QString const path = dir.filePath("link.icc");
    bytes const out = device_link(swapped_look());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<char const*>(out.data()), qint64(out.size()));
    }
    QProcess exiftool;
    exiftool.start("perl", { "/usr/bin/exiftool", "-icc_profile:all", "-s", path });
    ASSERT_TRUE(exiftool.waitForFinished(30000));
    QString const tags = QString::fromUtf8(exiftool.readAllStandardOutput());
    EXPECT_TRUE(tags.contains(QRegularExpression("ProfileClass\\s*: DeviceLink Profile"))) << tags.toStdString();
    // exiftool prints the ID as lower-case hex, the same form `profile_id` gives.
    EXPECT_TRUE(tags.contains(QRegularExpression("ProfileID\\s*: " + profile_id(out)))) << tags.toStdString();

    // transicc reads 0..255 per channel for RGB and prints the result alike.
    QProcess transicc;
    transicc.start("transicc", { "-l", path, "-n" });
    ASSERT_TRUE(transicc.waitForStarted());
    transicc.write("255 0 128\n");
    transicc.closeWriteChannel();
    ASSERT_TRUE(transicc.waitForFinished(30000));
    QStringList const numbers
        = QString::fromUtf8(transicc.readAllStandardOutput()).trimmed().split(QRegularExpression("\\s+"));
    ASSERT_GE(numbers.size(), 3);
    // out red = B, green = R², blue = G.
    EXPECT_NEAR(numbers[numbers.size() - 3].toDouble(), 128, 2);
    EXPECT_NEAR(numbers[numbers.size() - 2].toDouble(), 255, 2);
    EXPECT_NEAR(numbers[numbers.size() - 1].toDouble(), 0, 2);
}
