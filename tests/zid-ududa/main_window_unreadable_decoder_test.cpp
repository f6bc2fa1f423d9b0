// Where the system forbids the program to read its image decoder's memory,
// every picture fails alike: the box the user sees names that cause and the
// settings that make it, not the file nor a reinstall, in English and in
// German. The test forbids it itself, as Yama's ptrace_scope at 2 or a
// container's profile does, without changing the machine's settings.
#include "main_window.h"
#include "start_up.h"

#include "hv/gui/button_dark.h"
#include "support/answering_prompts.h"
#include "support/process_memory.h"
#include "support/window_driving.h"
#include "support/window_settings.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

TEST(unreadable_decoder, the_box_names_the_systems_setting_in_both_languages)
{
    ASSERT_TRUE(tw_test::forbid_reading_other_processes());
    QTemporaryDir folder;
    QString const picture = folder.filePath("good.png");
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture));
    struct row {
        char const* lang;
        QString box;
    };
    for (row const& r :
        { row { "en",
              "Cannot open image\n\"" + picture
                  + "\" could not be opened.\nThe system forbids this program to read its image decoder's memory, so "
                    "no image can be opened. Either kernel.yama.ptrace_scope is 2 or 3, or a container or security "
                    "profile denies process_vm_readv: set ptrace_scope to 1 (at 3, only after a restart with another "
                    "setting) or allow process_vm_readv in the profile." },
            row { "de",
                "Bild kann nicht ge\u00f6ffnet werden\n\u201e" + picture
                    + "\u201c konnte nicht ge\u00f6ffnet werden.\nDas System verbietet diesem Programm, den Speicher "
                      "seines Bilddecoders zu lesen, daher kann kein Bild ge\u00f6ffnet werden. Entweder steht "
                      "kernel.yama.ptrace_scope auf 2 oder 3, oder ein Container- oder Sicherheitsprofil verweigert "
                      "process_vm_readv: Setzen Sie ptrace_scope auf 1 (bei 3 erst nach einem Neustart mit anderer "
                      "Einstellung) oder erlauben Sie process_vm_readv im Profil." } }) {
        SCOPED_TRACE(r.lang);
        tw_test::window_settings settings;
        settings.set("lang", r.lang);
        QObject translators;
        install_translators(&translators, r.lang);
        tw_test::answering_prompts prompts;
        auto const window = std::make_unique<MainWindow>(nullptr);
        window->show();
        prompts.open_answers << picture;
        QTest::mouseClick(tw_test::child_with_tool_tip<hv::button_dark>(
                              *window, r.lang == QString("en") ? "Load image" : "Bild laden", 0),
            Qt::LeftButton);
        EXPECT_EQ(prompts.boxes, QStringList { r.box });
    }
}
