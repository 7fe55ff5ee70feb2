#include "installer/running_instance.h"

#include <iostream>

#include "platform/message_box.h"
#include "platform/processes.h"

namespace {

bool askWithMessageBox(const QString &text, const QString &caption) {
    return platform::askYesNo(text.toStdString(), caption.toStdString());
}

RunningProcessQuestion &installedQuestion() {
    static RunningProcessQuestion question = askWithMessageBox;
    return question;
}

}  // namespace

void setRunningProcessQuestion(RunningProcessQuestion question) {
    installedQuestion() = question ? std::move(question) : askWithMessageBox;
}

bool killRunningProcess(const QString &name) {
    return killRunningProcess(name, installedQuestion());
}

bool killRunningProcess(const QString &name, const RunningProcessQuestion &ask) {
    const auto processes = platform::runningProcesses();
    if (!processes) {
        std::cout << "CreateToolhelp32Snapshot调用失败！" << std::endl;
        return false;
    }

    // Compared as UTF-8 bytes: exact and case-sensitive.
    const std::string wanted = name.toStdString();
    bool asked = false;
    bool agreed = false;
    for (const platform::RunningProcess &process : *processes) {
        if (process.executableName != wanted) {
            continue;
        }
        if (!asked) {
            const QString text = QStringLiteral("当前程序正在运行中，是否关闭后继续安装");
            const QString caption = QStringLiteral("提示");
            agreed = ask ? ask(text, caption) : askWithMessageBox(text, caption);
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
