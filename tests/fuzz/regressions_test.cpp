// Every input that once made a fuzz target fail stays here as a fixture:
// tests/data/fuzz/<target>/ holds them, and each is run through the target's
// input function (fuzz/fuzz_inputs.h). The sanitizer build shows what a
// plain run cannot.
#include "fuzz/fuzz_inputs.h"
#include "support/text_file.h"

#include <QDir>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>

namespace {

struct target {
    char const* name;
    std::function<void(uint8_t const*, size_t)> run;
};

} // namespace

TEST(fuzz_regressions, every_input_that_once_failed)
{
    target const targets[] = {
        { "lut_3dl", tw_fuzz::lut_3dl },
        { "hvlut", tw_fuzz::hvlut },
        { "image_memory", tw_fuzz::image_memory },
        { "png_memory", tw_fuzz::png_memory },
    };
    int inputs = 0;
    std::ostringstream quiet;
    std::streambuf* const out = std::cout.rdbuf(quiet.rdbuf());
    std::streambuf* const err = std::cerr.rdbuf(quiet.rdbuf());
    for (target const& t : targets) {
        QDir const folder(QStringLiteral(TW_TEST_DATA_DIR "/fuzz/") + t.name);
        for (QString const& name : folder.entryList(QDir::Files)) {
            SCOPED_TRACE(std::string(t.name) + "/" + name.toStdString());
            QByteArray const bytes = tw_test::file_contents(folder.filePath(name));
            t.run(reinterpret_cast<uint8_t const*>(bytes.constData()), size_t(bytes.size()));
            ++inputs;
        }
    }
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    EXPECT_GT(inputs, 0);
}
