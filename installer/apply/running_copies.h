#pragma once
// The running-instance check without Qt, so the Windows build of the platform
// layer can test it under Wine against real processes. killRunningProcess
// (running_instance.h) is the installer's entry to it.

#include <functional>
#include <string>
#include <vector>

#include "platform/processes.h"

// Receives the question's text and caption (UTF-8) and returns true for Yes.
using YesNoQuestion = std::function<bool(const std::string &text, const std::string &caption)>;

// What one check found and did, for the log.
struct RunningCopyCheck {
    enum class Outcome {
        NoneRunning,  // no copy runs from the folders
        Ended,        // copies ran; the answer was Yes and they were ended
        Declined,     // copies run; the answer was No and nothing was ended
        ListFailed,   // the process list cannot be taken
    };
    Outcome outcome = Outcome::NoneRunning;
    std::vector<platform::RunningProcess> found;  // the copies that ran
    std::vector<platform::RunningProcess> ended;  // those ended (the rest went by themselves
                                                  // or could not be ended)
};

// Running copies are the processes whose executable lies inside one of
// `folders` (the installation folder being replaced, the previous
// installation's folder), whatever their names; a program of the same name
// elsewhere is no copy, and the installer's own process never is. When copies
// run, asks `ask` once with "当前程序正在运行中，是否关闭后继续安装" / "提示",
// the text followed by the programs found and their folders;
// Yes ends every copy, politely first where the system allows (see
// platform::endProcesses), No ends none. A process that is no longer the same
// program when the answer comes is left alone. When the list cannot be taken,
// "CreateToolhelp32Snapshot调用失败！" goes to standard output.
RunningCopyCheck closeRunningCopies(const std::vector<std::wstring> &folders,
                                    const YesNoQuestion &ask);

// True when the installation may go on: no copy runs any more as far as the
// check can tell.
inline bool mayProceed(const RunningCopyCheck &copies) {
    return copies.outcome == RunningCopyCheck::Outcome::NoneRunning ||
           copies.outcome == RunningCopyCheck::Outcome::Ended;
}
