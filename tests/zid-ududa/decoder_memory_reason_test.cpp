// The reason the window gives where the program may not read its image
// decoder's memory names the setting the system has and, where Yama's
// setting is the cause, the command an administrator runs, in English and
// German.
#include "decoder_memory_reason.h"
#include "start_up.h"

#include <QFile>
#include <QObject>
#include <gtest/gtest.h>

#include <optional>

TEST(decoder_memory_reason, names_the_setting_and_what_an_administrator_does)
{
    // The command that keeps setting 1 after a restart; both languages end with it unchanged, as
    // commands are not translated.
    QString const permanent = "echo kernel.yama.ptrace_scope=1 | sudo tee /etc/sysctl.d/zz-ptrace-scope.conf";
    // One expected reason per scope value in each language; an empty optional stands for a system
    // without the setting.
    struct row {
        std::optional<int> scope;
        QString english;
        QString german;
    };
    // The tail shared by scopes 0 and 1 and by a missing setting: where Yama allows the read, a
    // security profile is named as the cause.
    QString const profile = "So a security profile of the container or system the program runs in (seccomp, AppArmor "
                            "or SELinux) denies the program the system call process_vm_readv. An administrator must "
                            "allow that call in the profile.";
    QString const profil = "Also verweigert ein Sicherheitsprofil des Containers oder Systems, in dem das Programm "
                           "l\u00e4uft (seccomp, AppArmor oder SELinux), dem Programm den Systemaufruf "
                           "process_vm_readv. Ein Administrator muss diesen Aufruf im Profil erlauben.";
    // Scope 2 can be lowered while the computer runs, so a sysctl command comes first; scope 3
    // needs the lasting command and a restart.
    row const rows[] = {
        { 2,
            "The reason is this system's setting kernel.yama.ptrace_scope, which is 2. An administrator can lower it "
            "to 1 with this command:\nsudo sysctl kernel.yama.ptrace_scope=1\nTo keep it at 1 after the computer "
            "restarts, the administrator also runs:\n"
                + permanent,
            "Der Grund ist die Einstellung kernel.yama.ptrace_scope dieses Systems, die auf 2 steht. Ein "
            "Administrator kann sie mit diesem Befehl auf 1 senken:\nsudo sysctl kernel.yama.ptrace_scope=1\nDamit "
            "sie auch nach einem Neustart des Computers auf 1 bleibt, f\u00fchrt der Administrator au\u00dferdem "
            "aus:\n"
                + permanent },
        { 3,
            "The reason is this system's setting kernel.yama.ptrace_scope, which is 3: it cannot be lowered while the "
            "computer runs. An administrator must run this command and then restart the computer:\n"
                + permanent,
            "Der Grund ist die Einstellung kernel.yama.ptrace_scope dieses Systems, die auf 3 steht: Sie l\u00e4sst "
            "sich nicht senken, solange der Computer l\u00e4uft. Ein Administrator muss diesen Befehl ausf\u00fchren "
            "und dann den Computer neu starten:\n"
                + permanent },
        { 1, "This system's setting kernel.yama.ptrace_scope is 1, which allows it. " + profile,
            "Die Einstellung kernel.yama.ptrace_scope dieses Systems steht auf 1 und erlaubt es. " + profil },
        { 0, "This system's setting kernel.yama.ptrace_scope is 0, which allows it. " + profile,
            "Die Einstellung kernel.yama.ptrace_scope dieses Systems steht auf 0 und erlaubt es. " + profil },
        { std::nullopt, "This system has no setting kernel.yama.ptrace_scope. " + profile,
            "Dieses System hat keine Einstellung kernel.yama.ptrace_scope. " + profil },
    };
    for (row const& r : rows) {
        // A missing setting is traced as -1, so a failure names its row.
        SCOPED_TRACE(r.scope ? *r.scope : -1);
        // The English text is checked before any translator is installed, so the untranslated
        // strings are the English ones.
        EXPECT_EQ(decoder_memory_reason(r.scope),
            "The system forbids this program to read its image decoder's memory, so no image can be opened.\n\n"
                + r.english);
        // Parent of the translators; it is destroyed at the end of each pass, so the next row's
        // English check meets no German translator.
        QObject translators;
        install_translators(&translators, "de");
        EXPECT_EQ(decoder_memory_reason(r.scope),
            "Das System verbietet diesem Programm, den Speicher seines Bilddecoders zu lesen, daher kann kein Bild "
            "ge\u00f6ffnet werden.\n\n"
                + r.german);
    }
}

// The setting is read from the system as it is now.
TEST(decoder_memory_reason, the_setting_is_the_systems)
{
    // Reads the kernel file directly; where it cannot be opened, the function must report no
    // setting.
    QFile setting("/proc/sys/kernel/yama/ptrace_scope");
    if (!setting.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(yama_ptrace_scope(), std::nullopt);
        return;
    }
    // trimmed drops the trailing newline before the number is parsed.
    EXPECT_EQ(yama_ptrace_scope(), setting.readAll().trimmed().toInt());
}
