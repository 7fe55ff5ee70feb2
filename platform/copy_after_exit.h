#pragma once

#include <string>
#include <vector>

// Where the system keeps a running program's file (Windows), a program cannot
// delete its own file. It hands that work to a copy of itself in the
// temporary folder, which waits for it to end first.
namespace platform {

// The option, followed by one value, that startCopyAfterExit appends to the
// copy's arguments.
inline constexpr wchar_t kAfterProcessOption[] = L"--after-process";

// Starts a copy of the running program, made in the temporary folder, with
// `arguments` and then kAfterProcessOption and a value naming this process,
// and returns without waiting. The copy inherits nothing else (no standard
// handles, so a caller reading this program's output is not kept waiting)
// and runs in the temporary folder. False when no copy could be made or
// started. Linux: false; a running program's file can be deleted there.
bool startCopyAfterExit(const std::vector<std::wstring> &arguments);

// In the copy: waits until the process that value names (the value after
// kAfterProcessOption) has ended. False when the value names no process.
bool waitForProcessToEnd(const std::wstring &value);

}  // namespace platform
