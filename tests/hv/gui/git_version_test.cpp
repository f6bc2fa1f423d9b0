/*
 * Tests the component version table of the build: three named components, each carrying a 7-digit
 * commit id or the no-history marker, and their formatted listing. It also tests that the CMake
 * script writing the build header succeeds in a folder without a repository.
 */
#include "hv/gui/git_version.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A 7-digit lower-case commit id, or the text of a tree without history.
bool is_component_id(std::string const& id)
{
    return id == "no history" || QRegularExpression("^[0-9a-f]{7}$").match(QString::fromStdString(id)).hasMatch();
}

} // namespace

TEST(git_version, three_components_in_name_order)
{
    auto const versions = git_version::versions();
    ASSERT_EQ(versions.size(), 3u);
    std::string expected;
    // The names are visited in alphabetical order, the order the formatted text must follow. The
    // expected text is built line by line in the same format.
    for (const char* name : { "application", "hv_infrastructure", "hv_toolkit" }) {
        ASSERT_EQ(versions.count(name), 1u) << name;
        EXPECT_TRUE(is_component_id(versions.at(name))) << versions.at(name);
        expected += std::string("Component: ") + name + "\tVersion: " + versions.at(name) + "\n";
    }
    EXPECT_EQ(git_version::versions_formatted(), expected);
    EXPECT_EQ(git_version::version(), versions.at("application"));
}

TEST(git_version, a_tree_without_history_still_builds_and_says_so)
{
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    QString const header = tree.filePath("build_info.h");
    QProcess cmake;
    // cmake runs in script mode with an empty temporary folder as source, so no history can be
    // found. TW_CMAKE_COMMAND and TW_SOURCE_DIR come from the test's build definitions.
    cmake.start(TW_CMAKE_COMMAND,
        { "-DSOURCE_DIR=" + tree.path(), "-DOUTPUT=" + header, "-P", TW_SOURCE_DIR "/tools/write_build_info.cmake" });
    ASSERT_TRUE(cmake.waitForFinished(60000));
    ASSERT_EQ(cmake.exitCode(), 0) << cmake.readAllStandardError().toStdString();
    QFile file(header);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString const text = QString::fromUtf8(file.readAll());
    for (const char* component : { "APPLICATION", "HV_INFRASTRUCTURE", "HV_TOOLKIT" })
        EXPECT_TRUE(text.contains(QString("#define TW_GIT_%1 \"no history\"\n").arg(component))) << text.toStdString();
    // The build time must have the form "Mmm dd yyyy hh:mm:ss" with a two-digit day.
    EXPECT_TRUE(QRegularExpression("#define TW_BUILD_TIME \"[A-Z][a-z]{2} \\d\\d \\d{4} \\d\\d:\\d\\d:\\d\\d\"\n")
                    .match(text)
                    .hasMatch())
        << text.toStdString();
}
