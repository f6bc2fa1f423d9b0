// Replacing a file only when the new one is complete, for the helper itself
// and for every writer of images and LUT files that goes through it.
#include "hv/io/atomic_file.h"

#include "hv/image/image_unified.h"
#include "hv/io/fpng.h"
#include "hv/lut/lut_3dl.h"
#include "hv/lut/lut_cube.h"
#include "hv/lut/lut_fernwick.h"
#include "hv/lut/lut_mga.h"
#include "support/full_tmpfs.h"
#include "support/unprivileged.h"
#include "support/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <vector>

namespace {

using writer = std::function<bool(QString const&)>;

struct named_writer {
    char const* file;
    writer write;
};

// Bytes no encoder compresses much, so that every file written is larger than
// the room a test leaves on its disk.
uint8_t noise(size_t i)
{
    uint64_t z = i * 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return uint8_t(z ^ (z >> 31));
}

// Every road a file of the program is written on; each writes the file the
// name's suffix asks for, each more than 16 kB.
std::vector<named_writer> every_writer()
{
    static int const width = 96;
    static int const height = 64;
    static hv::image_unified<hv::image_freeimage> const picture = [] {
        hv::image_unified<hv::image_freeimage> image(width, height, true);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                size_t const i = size_t(y * width + x) * 3;
                image.impl.get(x, y) = hv::pixel_argb(255, noise(i), noise(i + 1), noise(i + 2));
            }
        return image;
    }();
    static hv::image_unified<hv::image_simple<4, unsigned char>> const plain = [] {
        hv::image_unified<hv::image_simple<4, unsigned char>> image(width, height, true);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * 4; ++x)
                image.row(y)[x] = noise(size_t(y * width * 4 + x));
        return image;
    }();
    static hv::image_unified<hv::image_crossbreed> const shown(plain.impl.to_crossbreed());
    static hv::lut_rgba_variable const lut(17, true);
    static std::vector<uint8_t> const rgba = [] {
        std::vector<uint8_t> bytes(size_t(width) * height * 4);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = noise(i);
        return bytes;
    }();
    auto graded = [](QString const& p) {
        return picture.save(p, "", -1, hv::save_libraries::freeimage, true, true, false);
    };
    return {
        { "graded.jpg", graded },
        { "graded.tif", graded },
        { "graded.png", graded },
        { "graded.bmp", graded },
        { "graded.tga", graded },
        { "fast.png", [](QString const& p) { return picture.save(p, "", -1, hv::save_libraries::fpng, false, false, true); } },
        { "pixels.jpg", [](QString const& p) { return picture.impl.save(p, -1, hv::save_libraries::freeimage); } },
        { "plain.png", [](QString const& p) { return plain.save(p, "", -1, hv::save_libraries::freeimage, false, false, true); } },
        { "shown.png", [](QString const& p) { return shown.save(p, "", -1, hv::save_libraries::freeimage, false, false, true); } },
        { "kit.png", [](QString const& p) { return fpng::fpng_encode_image_to_file(p.toUtf8().constData(), rgba.data(), width, height, 4); } },
        { "look.3dl", [](QString const& p) { return hv::save_lut_3dl_file(lut, p, "Tonewright", QString()); } },
        { "look17.cube", [](QString const& p) { return hv::save_lut_cube(lut, p, 17, "Tonewright", QString()); } },
        { "look32.cube", [](QString const& p) { return hv::save_lut_cube(lut, p, 32, "Tonewright", QString()); } },
        { "look.mga", [](QString const& p) { return hv::save_lut_mga(lut, p, "Tonewright", QString(), {}); } },
        { "look_fw.png", [](QString const& p) { return hv::save_lut_fernwick(lut, p); } },
        { "look.hvlut", [](QString const& p) { return lut.save_as_hvlut(p, "look", "Tonewright", QString()); } },
    };
}

QByteArray old_bytes()
{
    QByteArray bytes(4009, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

QStringList entries(QString const& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// On a disk without a free byte, or with too little room, every writer fails:
// a file it was to replace keeps its bytes, and no file of its own is left
// behind. With some room a writer gets part of its file onto the disk before
// the system refuses the rest: it must fail all the same (libraries ignore
// short writes, and a later successful seek clears Qt's error).
TEST(atomic_file, every_writer_on_a_full_or_nearly_full_disk)
{
    for (long const room : { 0L, 16384L }) {
        SCOPED_TRACE(room);
        tw_test::full_tmpfs disk;
        if (!disk.skip_reason().isEmpty())
            GTEST_SKIP() << disk.skip_reason().toStdString();
        std::vector<named_writer> const writers = every_writer();
        for (named_writer const& w : writers)
            tw_test::write_text(disk.path(QStringLiteral("old-") + w.file), old_bytes());
        disk.fill(room);
        QStringList const before = entries(disk.path("."));
        for (named_writer const& w : writers) {
            EXPECT_FALSE(w.write(disk.path(QStringLiteral("old-") + w.file))) << w.file;
            if (room == 0) {
                EXPECT_FALSE(w.write(disk.path(QStringLiteral("new-") + w.file))) << w.file;
            }
            EXPECT_EQ(tw_test::file_contents(disk.path(QStringLiteral("old-") + w.file)), old_bytes()) << w.file;
            EXPECT_EQ(entries(disk.path(".")), before) << w.file;
        }
    }
}

// A file the user made read-only is refused by every writer, as Qt's
// QSaveFile refuses it, though the folder would let it be replaced; a new
// file in the same folder is written.
TEST(atomic_file, every_writer_refuses_a_read_only_file)
{
    QTemporaryDir dir;
    std::vector<named_writer> const writers = every_writer();
    for (named_writer const& w : writers) {
        QString const path = dir.filePath(QStringLiteral("old-") + w.file);
        tw_test::write_text(path, old_bytes());
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    for (named_writer const& w : writers) {
        QString const path = dir.filePath(QStringLiteral("old-") + w.file);
        EXPECT_TRUE(tw_test::run_unprivileged(
            dir.path(), [&] { return !w.write(path) && tw_test::file_contents(path) == old_bytes(); }))
            << w.file;
    }
    EXPECT_TRUE(tw_test::run_unprivileged(dir.path(), [&] {
        hv::atomic_file old(dir.filePath(QStringLiteral("old-look.3dl")));
        hv::atomic_file fresh(dir.filePath("new.txt"));
        return !old.open() && old.failure() == hv::save_failure::file_not_writable && fresh.open()
            && fresh.commit();
    }));
}

// A NUL in the path would cut it short for the system: every writer that
// takes a QString refuses such a path and writes nothing, neither under the
// cut name nor elsewhere. (The PNG kit takes a C string, which ends at its
// first NUL by definition.)
TEST(atomic_file, every_writer_refuses_a_path_with_a_nul)
{
    QTemporaryDir dir;
    for (named_writer const& w : every_writer()) {
        if (QByteArray(w.file) == "kit.png")
            continue;
        QString const path = dir.filePath(QStringLiteral("cut") + QChar(0) + w.file);
        EXPECT_FALSE(w.write(path)) << w.file;
        EXPECT_TRUE(entries(dir.path()).isEmpty()) << w.file << ": " << entries(dir.path()).join(' ').toStdString();
    }
}

TEST(atomic_file, replaces_only_on_commit)
{
    QTemporaryDir dir;
    QString const target = dir.filePath("x.txt");
    tw_test::write_text(target, "old");
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    {
        hv::atomic_file file(target);
        ASSERT_TRUE(file.open());
        EXPECT_TRUE(QFileInfo(file.temporary_path()).isFile());
        EXPECT_EQ(QFileInfo(file.temporary_path()).absolutePath(), dir.path());
        file.device().write("new, unfinished");
    }
    EXPECT_EQ(tw_test::file_contents(target), "old");
    EXPECT_EQ(entries(dir.path()), QStringList { "x.txt" });

    hv::atomic_file file(target);
    ASSERT_TRUE(file.open());
    file.device().write("new");
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(tw_test::file_contents(target), "new");
    EXPECT_EQ(entries(dir.path()), QStringList { "x.txt" });
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// A link is followed: the file it names is replaced and the link stays. What
// is not a regular file (a folder, a device) is never replaced.
TEST(atomic_file, links_folders_and_devices)
{
    QTemporaryDir dir;
    QTemporaryDir other;
    QString const target = other.filePath("target.cube");
    tw_test::write_text(target, "old");
    QString const link = dir.filePath("link.cube");
    ASSERT_TRUE(QFile::link(target, link));
    hv::lut_rgba_variable const lut(17, true);
    ASSERT_TRUE(hv::save_lut_cube(lut, link, 17, "Tonewright", QString()));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(tw_test::file_contents(target).startsWith("#Generated by: Halvern"));
    EXPECT_EQ(entries(other.path()), QStringList { "target.cube" });

    QString const device = dir.filePath("device.cube");
    ASSERT_TRUE(QFile::link("/dev/null", device));
    EXPECT_FALSE(hv::save_lut_cube(lut, device, 17, "Tonewright", QString()));
    EXPECT_TRUE(QFileInfo(device).isSymLink());
    EXPECT_FALSE(hv::save_lut_cube(lut, dir.path(), 17, "Tonewright", QString()));
    EXPECT_FALSE(hv::save_lut_cube(lut, QString(), 17, "Tonewright", QString()));
    EXPECT_EQ(entries(dir.path()), (QStringList { "device.cube", "link.cube" }));
    EXPECT_TRUE(QFileInfo("/dev/null").isFile() == false);
}
