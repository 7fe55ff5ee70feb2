#include "installer/apply/running_copies.h"

#include <cstdio>
#include <set>

namespace {

// The question names each running program and the folder it runs from:
// "orvexa.exe（位于 C:\Orvexa）", one line each, at most five.
std::string questionText(const std::vector<platform::RunningProcess> &found) {
    std::string text = "当前程序正在运行中，是否关闭后继续安装";
    std::set<std::string> named;
    for (const platform::RunningProcess &process : found) {
        const std::string &path =
            process.executablePath.empty() ? process.executableName : process.executablePath;
        if (!named.insert(path).second) {
            continue;
        }
        if (named.size() > 5) {
            text += "\n……";
            break;
        }
        const size_t slash = path.find_last_of("\\/");
        text += named.size() == 1 ? "\n\n" : "\n";
        if (slash == std::string::npos) {
            text += path;
        } else {
            text += path.substr(slash + 1) + "（位于 " + path.substr(0, slash) + "）";
        }
    }
    return text;
}

}  // namespace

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
    if (!ask(questionText(copies.found), "提示")) {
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
