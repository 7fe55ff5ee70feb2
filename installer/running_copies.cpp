#include "installer/running_copies.h"

#include <iostream>
#include <vector>

#include "platform/processes.h"

bool closeRunningCopies(const std::string &name, const YesNoQuestion &ask) {
    const auto processes = platform::runningProcesses();
    if (!processes) {
        std::cout << "CreateToolhelp32Snapshot调用失败！" << std::endl;
        return false;
    }

    // Compared as UTF-8 bytes: exact and case-sensitive.
    std::vector<platform::RunningProcess> copies;
    for (const platform::RunningProcess &process : *processes) {
        if (process.executableName == name) {
            copies.push_back(process);
        }
    }
    if (copies.empty()) {
        return true;
    }
    if (!ask("当前程序正在运行中，是否关闭后继续安装", "提示")) {
        return false;
    }
    // While the question was open a copy may have ended and its id gone to
    // another process: only what is still the same program is ended. A copy
    // that cannot be ended (e.g. another user's) keeps running.
    platform::endProcesses(copies);
    return true;
}
