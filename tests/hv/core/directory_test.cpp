/*
 * Tests hv::read_dir and hv::current_working_dir against real temporary folders built with Qt and
 * POSIX calls. Each listing is turned into plain name, path and kind records sorted by name, so
 * the check does not depend on the order entries come back in. A guard object changes the working
 * directory for one test and returns to the old one when it is destroyed. That lets the
 * current-directory test remove the very folder it stands in.
 */
#include "hv/core/directory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct entry_seen {
    std::string name;
    std::string path;
    bool is_directory;
    bool operator==(entry_seen const& o) const
    {
        return name == o.name && path == o.path && is_directory == o.is_directory;
    }
};

// gtest finds this by argument lookup and uses it to print an entry in a failed comparison,
// instead of a raw byte dump.
void PrintTo(entry_seen const& e, std::ostream* out)
{
    *out << e.name << " " << e.path << (e.is_directory ? " dir" : " no dir");
}

std::vector<entry_seen> sorted(std::vector<hv::directory_entry> const& entries)
{
    std::vector<entry_seen> seen;
    for (auto const& e : entries)
        seen.push_back({ e.name, e.path, e.is_directory });
    // Sorting by name alone is enough because names inside one folder are distinct.
    std::sort(seen.begin(), seen.end(), [](auto const& a, auto const& b) { return a.name < b.name; });
    return seen;
}

// Changes the working directory for one test and goes back afterwards.
struct working_dir_change {
    explicit working_dir_change(std::string const& path)
    {
        // The old directory is recorded before changing, and the destructor returns to it even
        // when the test has removed the folder it moved into.
        EXPECT_NE(getcwd(old, sizeof old), nullptr);
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    ~working_dir_change() { EXPECT_EQ(chdir(old), 0); }
    char old[4096];
};

} // namespace

TEST(read_dir, lists_files_folders_and_entries_without_status)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir root(dir.path());
    // The expected row keeps the backslash in the name but shows it as a slash in the path, so the
    // test pins that conversion.
    for (char const* name : { "a", "b", "back\\slash" }) {
        QFile file(root.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(root.mkdir("c"));
    // Three symbolic links: one to a folder, one to a missing target and one to itself. The test
    // expects the last two listed as non-folders, each with an error line on stderr.
    ASSERT_EQ(symlink("c", root.filePath("link_to_c").toLocal8Bit().constData()), 0);
    ASSERT_EQ(symlink("missing", root.filePath("dangling").toLocal8Bit().constData()), 0);
    ASSERT_EQ(symlink("loop", root.filePath("loop").toLocal8Bit().constData()), 0);

    std::string const base = dir.path().toStdString();
    std::vector<entry_seen> const expected = {
        { "a", base + "/a", false },
        { "b", base + "/b", false },
        { "back\\slash", base + "/back/slash", false },
        { "c", base + "/c", true },
        { "dangling", base + "/dangling", false },
        { "link_to_c", base + "/link_to_c", true },
        { "loop", base + "/loop", false },
    };
    testing::internal::CaptureStderr();
    // The same entries and paths are expected with and without a trailing slash, so no doubled
    // slash may appear in a path.
    auto const listed = hv::read_dir(base + "/");
    std::string const errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sorted(listed), expected);
    EXPECT_EQ(sorted(hv::read_dir(base)), expected);
    EXPECT_NE(errors.find("The following error occurred with " + base + "/dangling: "), std::string::npos) << errors;
    EXPECT_NE(errors.find("The following error occurred with " + base + "/loop: "), std::string::npos) << errors;
}

TEST(read_dir, folder_that_cannot_be_opened_lists_as_empty)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string const file = dir.filePath("plain").toStdString();
    QFile plain(QString::fromStdString(file));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // A plain file, a missing path and an empty string all list as empty instead of failing.
    EXPECT_TRUE(hv::read_dir(file).empty());
    EXPECT_TRUE(hv::read_dir(dir.filePath("missing").toStdString()).empty());
    EXPECT_TRUE(hv::read_dir("").empty());
}

TEST(current_working_dir, follows_chdir_and_is_empty_when_removed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string const inner = dir.filePath("inner").toStdString();
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(inner)));
    working_dir_change change(inner);
    // The expected value is the canonical path, so any symbolic link in the temporary folder's
    // location must be resolved in the result.
    EXPECT_EQ(hv::current_working_dir(), QDir(QString::fromStdString(inner)).canonicalPath().toStdString());
    ASSERT_EQ(rmdir(inner.c_str()), 0);
    // Once the current folder is removed, the test expects an empty string rather than a stale
    // path.
    EXPECT_EQ(hv::current_working_dir(), "");
}
