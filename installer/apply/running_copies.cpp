#include "installer/apply/running_copies.h"

#include <cstdio>

RunningCopyCheck closeRunningCopies(const std::vector<std::wstring> &folders,
                                    const YesNoQuestion &ask) {
    RunningCopyCheck copies;
    const auto processes = platform::processesRunningFrom(folders);
    if (!processes) {
        // stdio rather than iostream: a stream would link the C++ locale
        // machinery into the Windows program (about 170 KiB).
        std::fputs("CreateToolhelp32Snapshot调用失败！\n", stdout);
        std::fflush(stdout);
        copies.outcome = RunningCopyCheck::Outcome::ListFailed;
        return copies;
    }
    copies.found = *processes;
    if (copies.found.empty()) {
        return copies;
    }
    if (!ask("当前程序正在运行中，是否关闭后继续安装", "提示")) {
        copies.outcome = RunningCopyCheck::Outcome::Declined;
        return copies;
    }
    // While the question was open a copy may have ended and its id gone to
    // another process: only what is still the same program is ended. A copy
    // that cannot be ended (e.g. another user's) keeps running.
    platform::endProcesses(copies.found, platform::kEndProcessGrace, &copies.ended);
    copies.outcome = RunningCopyCheck::Outcome::Ended;
    return copies;
}
