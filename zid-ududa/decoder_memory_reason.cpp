#include "decoder_memory_reason.h"

#include <QCoreApplication>
#include <QFile>

std::optional<int> yama_ptrace_scope()
{
    QFile setting(QStringLiteral("/proc/sys/kernel/yama/ptrace_scope"));
    if (!setting.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool number = false;
    int const scope = setting.readLine(16).trimmed().toInt(&number);
    return number ? std::optional<int>(scope) : std::nullopt;
}

QString decoder_memory_reason(std::optional<int> ptrace_scope)
{
    QString const forbidden = QCoreApplication::translate("MainWindow",
                                  "The system forbids this program to read its image decoder's memory, so no image "
                                  "can be opened.")
        + "\n\n";
    // The setting the system starts with: a file in /etc/sysctl.d/ read after
    // every other that might set it.
    QString const at_start
        = QStringLiteral("echo kernel.yama.ptrace_scope=1 | sudo tee /etc/sysctl.d/zz-ptrace-scope.conf");
    // Yama at 2 lets only administrators read another process's memory, at 3
    // no one, and 3 stays until the system starts again with another
    // setting; at 0 and 1 a program may read its own children's memory.
    if (ptrace_scope == 2)
        return forbidden
            + QCoreApplication::translate("MainWindow",
                "The reason is this system's setting kernel.yama.ptrace_scope, which is 2. An administrator can lower "
                "it to 1 with this command:\n%1\nTo keep it at 1 after the computer restarts, the administrator also "
                "runs:\n%2")
                  .arg(QStringLiteral("sudo sysctl kernel.yama.ptrace_scope=1"), at_start);
    if (ptrace_scope == 3)
        return forbidden
            + QCoreApplication::translate("MainWindow",
                "The reason is this system's setting kernel.yama.ptrace_scope, which is 3: it cannot be lowered while "
                "the computer runs. An administrator must run this command and then restart the computer:\n%1")
                  .arg(at_start);
    QString const setting = ptrace_scope
        ? QCoreApplication::translate(
            "MainWindow", "This system's setting kernel.yama.ptrace_scope is %1, which allows it.")
              .arg(*ptrace_scope)
        : QCoreApplication::translate("MainWindow", "This system has no setting kernel.yama.ptrace_scope.");
    return forbidden + setting + " "
        + QCoreApplication::translate("MainWindow",
            "So a security profile of the container or system the program runs in (seccomp, AppArmor or SELinux) "
            "denies the program the system call process_vm_readv. An administrator must allow that call in the "
            "profile.");
}
