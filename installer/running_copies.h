#pragma once
// The running-instance check without Qt, so the Windows build of the platform
// layer can test it under Wine against real processes. killRunningProcess
// (running_instance.h) is the installer's entry to it.

#include <functional>
#include <string>

// Receives the question's text and caption (UTF-8) and returns true for Yes.
using YesNoQuestion = std::function<bool(const std::string &text, const std::string &caption)>;

// Ends every process whose executable file name equals `name` (UTF-8, exact,
// case-sensitive) after asking `ask` once, politely first where the system
// allows (see platform::endProcesses). A process that is no longer the same
// program when the answer comes is left alone. True when no copy runs any
// more as far as the check can tell; false when the user declined (nothing
// is ended) or the process list cannot be taken.
bool closeRunningCopies(const std::string &name, const YesNoQuestion &ask);
