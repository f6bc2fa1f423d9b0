// Where the system forbids the program to read its image decoder's memory,
// every picture fails alike: the box the user sees names that cause and the
// settings that make it, not the file nor a reinstall, in English and in
// German. The test forbids it itself, as Yama's ptrace_scope at 2 or a
// container's profile does, without changing the machine's settings.
#include "support/opening_box.h"
#include "support/process_memory.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(unreadable_decoder, the_box_names_the_systems_setting_in_both_languages)
{
    ASSERT_TRUE(tw_test::forbid_reading_other_processes());
    QTemporaryDir folder;
    QString const picture = tw_test::sound_picture(folder.path());
    tw_test::expect_opening_shows(picture,
        { { "en",
              "Cannot open image\n\"" + picture
                  + "\" could not be opened.\nThe system forbids this program to read its image decoder's memory, so "
                    "no image can be opened. Either kernel.yama.ptrace_scope is 2 or 3, or a container or security "
                    "profile denies process_vm_readv: set ptrace_scope to 1 (at 3, only after a restart with another "
                    "setting) or allow process_vm_readv in the profile." },
            { "de",
                "Bild kann nicht ge\u00f6ffnet werden\n\u201e" + picture
                    + "\u201c konnte nicht ge\u00f6ffnet werden.\nDas System verbietet diesem Programm, den Speicher "
                      "seines Bilddecoders zu lesen, daher kann kein Bild ge\u00f6ffnet werden. Entweder steht "
                      "kernel.yama.ptrace_scope auf 2 oder 3, oder ein Container- oder Sicherheitsprofil verweigert "
                      "process_vm_readv: Setzen Sie ptrace_scope auf 1 (bei 3 erst nach einem Neustart mit anderer "
                      "Einstellung) oder erlauben Sie process_vm_readv im Profil." } });
}
