// The LUT files as independent programs read them: OpenColorIO (3dl, cube 17
// and 32, mga) and ffmpeg (cube through lut3d, the Fernwick image as a Hald
// CLUT), each compared with our own grading rule, sample8, on random colours.
#include "hv/lut/lut_3dl.h"
#include "hv/lut/lut_cube.h"
#include "hv/lut/lut_fernwick.h"
#include "hv/lut/lut_mga.h"
#include "support/look_lut.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

constexpr int side = 64; // 4096 colours

struct rgb {
    int r, g, b;
};

std::vector<rgb> random_colours()
{
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> level(0, 255);
    std::vector<rgb> colours(side * side);
    for (rgb& c : colours)
        c = { level(random), level(random), level(random) };
    colours[0] = { 0, 0, 0 };
    colours[1] = { 255, 255, 255 };
    colours[2] = { 255, 0, 0 };
    colours[3] = { 0, 0, 255 };
    return colours;
}

QByteArray run(QString const& program, QStringList const& arguments, QByteArray const& input = {})
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted(30000)) << program.toStdString() << " did not start";
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// OpenColorIO's result for every colour, in 8-bit units.
std::vector<std::array<double, 3>> through_ocio(QString const& file, std::vector<rgb> const& colours)
{
    QByteArray input;
    for (rgb const& c : colours)
        input += QByteArray::number(c.r / 255.0, 'f', 8) + ' ' + QByteArray::number(c.g / 255.0, 'f', 8) + ' '
            + QByteArray::number(c.b / 255.0, 'f', 8) + '\n';
    QByteArray const output
        = run("/usr/bin/python3", { QString(TW_SOURCE_DIR) + "/tests/support/ocio_apply.py", file }, input);
    std::vector<std::array<double, 3>> result;
    for (QByteArray const& line : output.split('\n')) {
        QList<QByteArray> const numbers = line.simplified().split(' ');
        if (numbers.size() == 3)
            result.push_back({ numbers[0].toDouble() * 255, numbers[1].toDouble() * 255, numbers[2].toDouble() * 255 });
    }
    return result;
}

// The colours as a 16-bit image: ffmpeg then keeps its results in 16 bits
// instead of truncating them to 8, and 8-bit levels v * 257 land exactly on
// the lattice points of a 256-point table.
QByteArray raw_image(std::vector<rgb> const& colours, bool swap_red_blue)
{
    QByteArray bytes;
    auto const add = [&bytes](int level) {
        bytes += char(level);
        bytes += char(level);
    };
    for (rgb const& c : colours) {
        add(swap_red_blue ? c.b : c.r);
        add(c.g);
        add(swap_red_blue ? c.r : c.b);
    }
    return bytes;
}

// Runs a 16-bit image through an ffmpeg filter; the result's 16-bit values.
std::vector<int> through_ffmpeg(QTemporaryDir const& dir, QByteArray const& raw, QStringList const& filter)
{
    QString const in = dir.filePath("in.rgb");
    QString const out = dir.filePath("out.rgb");
    QFile file(in);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(raw);
    file.close();
    QStringList arguments = { "-v", "error", "-nostdin", "-f", "rawvideo", "-pix_fmt", "rgb48le", "-s",
        QString("%1x%1").arg(side), "-i", in };
    arguments << filter << QStringList { "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb48le", "-y", out };
    run("ffmpeg", arguments);
    QFile result(out);
    EXPECT_TRUE(result.open(QIODevice::ReadOnly));
    QByteArray const bytes = result.readAll();
    std::vector<int> values;
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        values.push_back(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8));
    return values;
}

class independent_readers : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Largest distance, in 8-bit units, between a reader's colours and ours.
    double largest_difference(std::vector<std::array<double, 3>> const& theirs) const
    {
        EXPECT_EQ(theirs.size(), colours.size());
        double largest = 0;
        for (size_t i = 0; i < std::min(theirs.size(), colours.size()); ++i) {
            hv::lut_rgba_variable::color const ours = look.sample8(colours[i].r, colours[i].g, colours[i].b);
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(theirs[i][c] - ours[2 - c] * 255.0));
        }
        return largest;
    }

    QTemporaryDir dir;
    hv::lut_rgba_variable const look = tw_test::make_look_lut();
    std::vector<rgb> const colours = random_colours();
};

} // namespace

TEST_F(independent_readers, opencolorio_reads_3dl_cube_and_mga)
{
    QString const base = dir.filePath("look");
    ASSERT_TRUE(hv::save_lut_3dl_file(look, base + ".3dl", "Tonewright", QString()));
    ASSERT_TRUE(hv::save_lut_cube(look, base + "17.cube", 17, "Tonewright", QString()));
    ASSERT_TRUE(hv::save_lut_cube(look, base + "32.cube", 32, "Tonewright", QString()));
    ASSERT_TRUE(hv::save_lut_mga(look, base + ".mga", "Tonewright", QString(), {}));
    for (const char* suffix : { ".3dl", "17.cube", "32.cube", ".mga" }) {
        double const difference = largest_difference(through_ocio(base + suffix, colours));
        EXPECT_LE(difference, 1.0) << suffix;
        std::cout << suffix << ": largest difference " << difference << " code values\n";
    }
}

TEST_F(independent_readers, ffmpeg_lut3d_reads_the_cube)
{
    QString const cube = dir.filePath("look.cube");
    ASSERT_TRUE(hv::save_lut_cube(look, cube, 17, "Tonewright", QString()));
    std::vector<int> const out
        = through_ffmpeg(dir, raw_image(colours, false), { "-vf", "lut3d=file=" + cube + ":interp=trilinear" });
    ASSERT_EQ(out.size(), colours.size() * 3);
    std::vector<std::array<double, 3>> theirs;
    for (size_t i = 0; i < colours.size(); ++i)
        theirs.push_back({ out[3 * i] / 257.0, out[3 * i + 1] / 257.0, out[3 * i + 2] / 257.0 });
    double const difference = largest_difference(theirs);
    EXPECT_LE(difference, 1.0);
    std::cout << "lut3d: largest difference " << difference << " code values\n";
}

TEST_F(independent_readers, ffmpeg_haldclut_reads_the_fernwick_image_exactly)
{
    QString const image = dir.filePath("look_fw.png");
    ASSERT_TRUE(hv::save_lut_fernwick(look, image));
    // The image is a level-16 Hald CLUT with blue running fastest, where the
    // Hald layout runs red fastest: exchange red and blue on the way in.
    std::vector<int> const out
        = through_ffmpeg(dir, raw_image(colours, true), { "-i", image, "-filter_complex", "[0:v][1:v]haldclut" });
    ASSERT_EQ(out.size(), colours.size() * 3);
    int mismatches = 0;
    for (size_t i = 0; i < colours.size(); ++i) {
        hv::lut_rgba_variable::color const ours = look.sample8(colours[i].r, colours[i].g, colours[i].b);
        for (int c = 0; c < 3; ++c) {
            int const truncated = std::max(0, std::min(255, int(ours[2 - c] * 255.0f)));
            // ffmpeg widens the 8-bit table to 16 bits by a shift of 8 and
            // returns its entries within a unit at the lattice points.
            mismatches += std::lround(out[3 * i + c] / 256.0) != truncated;
        }
    }
    EXPECT_EQ(mismatches, 0);
}
