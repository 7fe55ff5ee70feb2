#include "installer/running_copies.h"

#include <iostream>

#include "platform/processes.h"

bool closeRunningCopies(const std::string &name, const YesNoQuestion &ask) {
    const auto processes = platform::runningProcesses();
    if (!processes) {
        std::cout << "CreateToolhelp32Snapshot调用失败！" << std::endl;
        return false;
    }

    // Compared as UTF-8 bytes: exact and case-sensitive.
    bool asked = false;
    bool agreed = false;
    for (const platform::RunningProcess &process : *processes) {
        if (process.executableName != name) {
            continue;
        }
        if (!asked) {
            agreed = ask("当前程序正在运行中，是否关闭后继续安装", "提示");
            asked = true;
        }
        if (!agreed) {
            return false;
        }
        // A copy that cannot be ended (e.g. another user's) keeps running.
        platform::terminateProcess(process.id);
    }
    return true;
}
