/*
 * Joins the installer's Qt code to closeRunningCopies: converts folders and texts, supplies the
 * question and logs the result. Both killRunningProcess overloads go through checkRunningCopies,
 * and mayProceed reduces its outcome to true or false. The only state kept between calls is the
 * installed question, which setRunningProcessQuestion replaces and which stands in wherever a
 * caller passes an empty function.
 */
#include "installer/apply/running_instance.h"

#include <QDebug>
#include <QDir>

#include "installer/state/product_paths.h"
#include "platform/message_box.h"
#include "platform/registration.h"

namespace {

bool askWithMessageBox(const QString &text, const QString &caption) {
    return platform::askYesNo(text.toStdString(), caption.toStdString());
}

// Hands out a reference, so that an assignment through it replaces the question for later checks.
// The static is set up on the first call.
RunningProcessQuestion &installedQuestion() {
    static RunningProcessQuestion question = askWithMessageBox;
    return question;
}

QString describe(const platform::RunningProcess &process) {
    const QString path = process.executablePath.empty()
                             ? QString::fromStdString(process.executableName)
                             : QString::fromStdString(process.executablePath);
    // The path is filled in last, so a "%1" inside a folder name stays as it is.
    return QStringLiteral("pid %1 %2").arg(process.id).arg(QDir::toNativeSeparators(path));
}

bool isAmong(const platform::RunningProcess &process,
             const std::vector<platform::RunningProcess> &processes) {
    for (const platform::RunningProcess &other : processes) {
        // The system may give an ended process's id to a new one, so the id alone does not
        // identify a program; the start time must match too.
        if (other.id == process.id && other.startTime == process.startTime) {
            return true;
        }
    }
    return false;
}

}  // namespace

void setRunningProcessQuestion(RunningProcessQuestion question) {
    installedQuestion() = question ? std::move(question) : askWithMessageBox;
}

QStringList runningCopyFolders(const QString &installDir, const QString &productName) {
    QStringList folders{installDir};
    const QString previous = QString::fromStdWString(
        platform::readUninstallEntry(productName.toStdWString()).installPath);
    // Both sides are brought to one form before comparing: on Windows "C:\Orvexa\" and "C:/Orvexa"
    // count as the same folder, which is then listed once.
    if (!previous.isEmpty() && QDir::cleanPath(QDir::fromNativeSeparators(previous)) !=
                                   QDir::cleanPath(QDir::fromNativeSeparators(installDir))) {
        folders << previous;
    }
    return folders;
}

RunningCopyCheck checkRunningCopies(const QStringList &folders, const RunningProcessQuestion &ask) {
    // A copy, so replacing the installed question while this one is open does not destroy the
    // function being called.
    const RunningProcessQuestion question = ask ? ask : installedQuestion();
    std::vector<std::wstring> paths;
    for (const QString &folder : folders) {
        paths.push_back(folder.toStdWString());
    }
    qInfo().noquote() << "running copies: looking for programs running from"
                      << folders.join(QStringLiteral(", "));
    const RunningCopyCheck copies =
        closeRunningCopies(paths, [&question](const std::string &text, const std::string &caption) {
            return question(QString::fromStdString(text), QString::fromStdString(caption));
        });
    for (const platform::RunningProcess &process : copies.found) {
        qInfo().noquote() << "running copy found:" << describe(process);
    }
    switch (copies.outcome) {
        case RunningCopyCheck::Outcome::NoneRunning:
            qInfo().noquote() << "running copies: none";
            break;
        case RunningCopyCheck::Outcome::ListFailed:
            qInfo().noquote() << "running copies: the process list cannot be taken";
            break;
        case RunningCopyCheck::Outcome::Declined:
            qInfo().noquote() << "running copies: left running (answer No)";
            break;
        case RunningCopyCheck::Outcome::Ended:
            // Ended does not mean that every copy went: with pids 10 and 11 found and only 10 in
            // ended, 11 is logged as not ended, and mayProceed still returns true.
            for (const platform::RunningProcess &process : copies.found) {
                qInfo().noquote() << (isAmong(process, copies.ended)
                                          ? "running copy ended:"
                                          : "running copy not ended (gone, or not ours to end):")
                                  << describe(process);
            }
            break;
    }
    return copies;
}

bool killRunningProcess(const QStringList &folders) {
    return killRunningProcess(folders, installedQuestion());
}

bool killRunningProcess(const QStringList &folders, const RunningProcessQuestion &ask) {
    return mayProceed(checkRunningCopies(folders, ask));
}
