#include "installer/running_instance.h"

#include "installer/running_copies.h"
#include "platform/message_box.h"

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
    const RunningProcessQuestion question = ask ? ask : RunningProcessQuestion(askWithMessageBox);
    return closeRunningCopies(
        name.toStdString(), [&question](const std::string &text, const std::string &caption) {
            return question(QString::fromStdString(text), QString::fromStdString(caption));
        });
}
