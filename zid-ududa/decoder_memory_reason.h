#pragma once
// Why the program may not read its image decoder's memory, and what an
// administrator does about it, as the window tells the user: it depends on
// Yama's setting kernel.yama.ptrace_scope as the system has it at the time.
#include <QString>

#include <optional>

// The setting as the system has it now; none where the kernel has no Yama.
std::optional<int> yama_ptrace_scope();

// The box's reason for a system with this setting (none: no Yama), in the
// user's language.
QString decoder_memory_reason(std::optional<int> ptrace_scope);
