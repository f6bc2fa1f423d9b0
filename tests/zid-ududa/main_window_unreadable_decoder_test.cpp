// Where the system forbids the program to read its image decoder's memory,
// every picture fails alike: the box the user sees names that cause and what
// this system's setting makes of it, not the file nor a reinstall, in English
// and in German. The test forbids it itself, as Yama's ptrace_scope at 2 or a
// container's profile does, without changing the machine's settings.
#include "decoder_memory_reason.h"
#include "support/opening_box.h"
#include "support/process_memory.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString reason_in(QString const& lang)
{
    QObject translators;
    install_translators(&translators, lang);
    return decoder_memory_reason(yama_ptrace_scope());
}

} // namespace

TEST(unreadable_decoder, the_box_names_the_systems_setting_in_both_languages)
{
    ASSERT_TRUE(tw_test::forbid_reading_other_processes());
    QTemporaryDir folder;
    QString const picture = tw_test::sound_picture(folder.path());
    QString const english = reason_in("en");
    ASSERT_TRUE(english.contains("kernel.yama.ptrace_scope")) << english.toStdString();
    tw_test::expect_opening_shows(picture,
        { { "en", "Cannot open image\n\"" + picture + "\" could not be opened.\n" + english },
            { "de",
                "Bild kann nicht ge\u00f6ffnet werden\n\u201e" + picture + "\u201c konnte nicht ge\u00f6ffnet werden.\n"
                    + reason_in("de") } });
}
