/*
 * Uninstalls the installation that the running maintenance copy belongs to, in a window or
 * silently, and finishes the removal of that copy from a second process. runUninstallProgram
 * settles the folder, scope, rights and lock, then either path calls runUninstall. After a
 * successful removal handOverLeftCopy deals with the copy's own file, then endingOf turns the
 * result into a code and text, and end reports them. runLeftCopyRemoval is the receiving side of
 * the command line built in handOverLeftCopy, so the order of arguments in the two must stay the
 * same.
 */
#include "installer/app/uninstall_run.h"

#include <QApplication>
#include <QDebug>
#include <QDir>

#include <cstdio>
#include <string>
#include <vector>

#include "installer/app/install_log.h"
#include "installer/app/messages.h"
#include "installer/app/scope_check.h"
#include "installer/app/uninstall_window.h"
#include "installer/apply/uninstall_procedure.h"
#include "installer/state/install_lock.h"
#include "installer/state/install_record.h"
#include "installer/state/installed_state.h"
#include "installer/state/product_paths.h"
#include "installer/ui/message_boxes.h"
#include "platform/copy_after_exit.h"
#include "platform/install_scope.h"
#include "platform/locations.h"
#include "platform/removal_at_restart.h"
#include "platform/shell.h"
#include "platform/termination.h"

namespace {

// Progress (every 10 %) and states go to the log; a request to end the
// process cancels the removal until it is committed.
class UninstallObserver : public InstallObserver {
public:
    void reportProgress(double progress) override {
        // Steps of 10 %: 0.37 gives 3.7, so step 3 and "30%". The small addend absorbs rounding
        // just below a whole step.
        const int step = int(progress * 10 + 1e-9);
        if (step > loggedStep) {
            loggedStep = step;
            qDebug().noquote() << "progress" << QStringLiteral("%1%").arg(step * 10);
        }
    }
    void reportState(const QString &state) override { qDebug().noquote() << "state" << state; }
    // Left empty, like reportFailure, because the UninstallResult that runUninstall returns
    // already carries the product and the problem.
    void reportPackageInfo(const ConfigInfo &) override {}
    void reportFailure(const QString &) override {}
    bool cancelRequested() override { return platform::terminationRequested(); }

private:
    int loggedStep = -1;
};

// Joins at most five names and marks a cut with an ellipsis: seven names a to g become "a, b, c,
// d, e, …". An empty list gives an empty string.
QString shortList(const QStringList &names) {
    constexpr int kShown = 5;
    QStringList shown = names.mid(0, kShown);
    if (names.size() > kShown) {
        shown << QStringLiteral("…");
    }
    return shown.join(QStringLiteral(", "));
}

struct Ending {
    // Starts as a failure, so an Ending that was never filled in cannot pass for success.
    int code = kExitFailed;
    QString text;     // the outcome line, Chinese / English
    QString chinese;  // for the window; "" for the line's Chinese half
};

// Expects the final result: anything that may still change it, such as handOverLeftCopy, has to
// run before. Where two values are filled in, they go into one arg call, which replaces both in a
// single pass, so a "%2" inside a folder name stays as it is.
Ending endingOf(const UninstallResult &result) {
    const QString dir = result.installDir;
    const QString name = result.product.appChineseName;
    switch (result.outcome) {
        case UninstallResult::Outcome::Removed: {
            QString chinese = QStringLiteral("已从 %1 卸载%2。").arg(dir, name);
            if (!result.keptChanged.isEmpty()) {
                chinese +=
                    QStringLiteral("\n保留了您更改过的文件：") + shortList(result.keptChanged);
            }
            if (!result.keptOthers.isEmpty()) {
                chinese += QStringLiteral("\n保留了您添加的文件：") + shortList(result.keptOthers);
            }
            // Removed counts as success even if files stayed behind; the line then says which were
            // kept, and whether the rest goes at the next restart or could not be removed.
            return {kExitInstalled,
                    QStringLiteral("已从 %1 卸载%2 / %2 was uninstalled from %1").arg(dir, name) +
                        keptByUninstallText(result.keptChanged, result.keptOthers) +
                        (result.notRemoved.isEmpty() ? QString()
                         : result.removedAtRestart
                             ? QStringLiteral("；重新启动计算机后删除 / removed when the "
                                              "computer restarts: %1")
                                   .arg(result.notRemoved.join(QStringLiteral(", ")))
                             : QStringLiteral("；无法删除 / could not be removed: %1")
                                   .arg(result.notRemoved.join(QStringLiteral(", ")))),
                    chinese};
        }
        case UninstallResult::Outcome::NoInstallation:
            return {kExitFailed, QStringLiteral("卸载失败：%1 中没有可卸载的安装（%2） / "
                                                "Uninstall failed: %1 holds no installation to "
                                                "remove (%2)")
                                     .arg(dir, result.problem)};
        case UninstallResult::Outcome::RunningCopy:
            // Falls back to the folder when the result names no program, so that the message has a
            // subject.
            return {kExitRunningCopy,
                    QStringLiteral("卸载失败：%1 正在运行，请关闭后重试或使用 --close-running "
                                   "(/CLOSEAPPLICATIONS) / Uninstall failed: %1 is running; "
                                   "close it or pass --close-running (/CLOSEAPPLICATIONS)")
                        .arg(result.runningProgram.isEmpty() ? dir : result.runningProgram)};
        case UninstallResult::Outcome::AnotherRun:
            return {kExitAnotherInstallation,
                    QStringLiteral("卸载失败：另一个安装程序正在使用 %1，请等它结束后再试 / "
                                   "Uninstall failed: another run of the installer is using %1; "
                                   "try again when it has ended")
                        .arg(dir)};
        case UninstallResult::Outcome::Cancelled:
            return {kExitCancelled, QStringLiteral("卸载已取消，没有做任何更改 / The uninstall "
                                                   "was cancelled; nothing was changed")};
        // Leaves the switch for the general failure text below. There is no default label, so a
        // compiler can warn when an outcome is added without a case here.
        case UninstallResult::Outcome::Failed:
            break;
    }
    return {
        kExitFailed,
        QStringLiteral("卸载失败：%1（%2） / Uninstall failed: %1 (%2)").arg(dir, result.problem)};
}

void printLine(FILE *stream, const QString &text) {
    std::fprintf(stream, "%s\n", text.toUtf8().constData());
    std::fflush(stream);
}

// Success goes to standard output and everything else to standard error; the log gets the same
// text with the code in front. Returns the code so that callers can end with it.
int end(const Ending &ending) {
    printLine(ending.code == kExitInstalled ? stdout : stderr, ending.text);
    logOutcome(QStringLiteral("exit %1: ").arg(ending.code) + ending.text);
    return ending.code;
}

// Where the maintenance copy could not remove its own file, a copy of it in
// the temporary folder does once this run has ended; failing that, the next
// restart.
void handOverLeftCopy(UninstallResult *result) {
    // Empty when there is no copy left to deal with.
    const LeftMaintenanceCopy &left = result->leftCopy;
    if (left.isEmpty()) {
        return;
    }
    // Positions 1 to 5 of the command line that runLeftCopyRemoval reads, the program itself being
    // 0. It also expects the after-process option and its value at 6 and 7, which are not in this
    // list.
    const std::vector<std::wstring> arguments{
        QString::fromLatin1(kFinishUninstallOption).toStdWString(), left.installDir.toStdWString(),
        left.copyStamp.toStdWString(), left.folderIdentity.toStdWString(),
        std::to_wstring(left.madeParents)};
    if (platform::startCopyAfterExit(arguments)) {
        qInfo() << "the maintenance copy is removed by a copy in the temporary folder once this "
                   "run has ended";
        return;
    }
    // Takes the whole result rather than just the left copy, which is why both callers hand over
    // before they call endingOf.
    removeLeftMaintenanceCopyAtRestart(result);
}

// The question, the progress and the outcome in the uninstall's window;
// running copies are asked about in the wizard's message box.
int runInWindow(const QString &ownDir, bool closeRunning) {
    // Read for the name in the window alone. An unreadable record does not stop the run here; the
    // window then shows a general wording instead of the name.
    InstallRecord record;
    QString problem;
    const QString name = readRecord(resolvedDir(ownDir), &record, &problem) == RecordRead::Read
                             ? record.product.appChineseName
                             : QStringLiteral("此程序");
    const RunningProcessQuestion ask = [closeRunning](const QString &text, const QString &caption) {
        // With --close-running the answer is Yes before the message box is reached, so none
        // appears. The box takes the caption before the text, the reverse of this function's
        // parameters.
        return closeRunning || askYesNo(QApplication::activeWindow(), caption, text);
    };
    // Declared before the window because the work below writes to it by reference and it is read
    // again after exec.
    Ending ending;
    UninstallWindow window(name, [&](InstallObserver *observer) {
        UninstallResult result = runUninstall(ownDir, ask, observer);
        if (result.outcome == UninstallResult::Outcome::Removed) {
            platform::refreshStartMenus();
            handOverLeftCopy(&result);
        }
        ending = endingOf(result);
        // The window shows the separate Chinese text if there is one, which Removed supplies.
        // Otherwise it takes the part of the outcome line before the first " / ", so the other
        // texts must keep the Chinese half in front of that separator.
        return UninstallWindow::Outcome{ending.code == kExitInstalled,
                                        ending.chinese.isEmpty()
                                            ? ending.text.section(QStringLiteral(" / "), 0, 0)
                                            : ending.chinese};
    });
    window.exec();
    // If the work never started, ending still holds its default failure without any text, so this
    // case needs its own code and line.
    if (!window.started()) {
        return end({kExitClosedBeforeInstalling,
                    QStringLiteral("没有卸载 / Not uninstalled: the window was closed first")});
    }
    return end(ending);
}

}  // namespace

// Each part begins with a separator so that it can be appended to a finished sentence; two empty
// lists add nothing. The count is the full one while shortList limits the names: six changed files
// are counted as 6 but shown as five names and an ellipsis. The names go in with the last arg
// call, so percent signs in them are left alone.
QString keptByUninstallText(const QStringList &changed, const QStringList &others) {
    QString text;
    if (!changed.isEmpty()) {
        text += QStringLiteral("；保留了您更改过的 %1 个文件 / kept %2 you changed: %3")
                    .arg(changed.size())
                    .arg(englishCount(changed.size(), "file"), shortList(changed));
    }
    if (!others.isEmpty()) {
        text += QStringLiteral("；保留了您添加的 %1 个文件 / kept %2 you added: %3")
                    .arg(others.size())
                    .arg(englishCount(others.size(), "file"), shortList(others));
    }
    return text;
}

// Checks from the outside in: is this a maintenance copy, does --dir agree, which scope and rights
// apply, is the product free. Each check ends the run before runUninstall is called.
int runUninstallProgram(const InstallOptions &options, bool silent, const QString &programPath) {
    const QString ownDir = installationOfMaintenanceCopy(programPath);
    qInfo().noquote() << "uninstall by" << QDir::toNativeSeparators(programPath);
    if (ownDir.isEmpty()) {
        return end({kExitFailed,
                    QStringLiteral("卸载失败：本程序不是安装目录中的维护副本（%1） / Uninstall "
                                   "failed: this program is no installation's maintenance copy "
                                   "(%1); run the one in <installation>/%2")
                        .arg(QDir::toNativeSeparators(programPath), recordFolderName())});
    }
    // Both folders are resolved before comparing, so that different spellings of one folder can
    // match. Without --dir there is nothing to compare.
    if (!options.installDir.isEmpty() && resolvedDir(options.installDir) != resolvedDir(ownDir)) {
        return end({kExitFailed,
                    QStringLiteral("卸载失败：--dir %1 不是本维护副本所属的安装 %2 / Uninstall "
                                   "failed: --dir %1 is not the installation this maintenance "
                                   "copy belongs to, %2")
                        .arg(options.installDir, QDir::toNativeSeparators(ownDir))});
    }
    // The product's own lock: its installer's runs and this one take turns.
    InstallRecord record;
    QString problem;
    // A record that cannot be read is no reason to stop yet: the lock then uses the general
    // product name and the scope is the current user's. runUninstall works from ownDir and gives
    // the verdict.
    const bool recorded = readRecord(ownDir, &record, &problem) == RecordRead::Read;
    const QString productName = recorded ? productOf(record) : product::registryName();
    // The installation's own places, and the rights they need.
    const bool allUsers = recorded && record.allUsers;
    platform::setInstallScope(allUsers ? platform::InstallScope::AllUsers
                                       : platform::InstallScope::CurrentUser);
    // Asked before the lock is taken and before anything is removed, so missing rights cannot
    // leave a removal half done. An empty problem means the rights suffice.
    if (allUsers) {
        const QString rightsProblem = QString::fromStdWString(platform::allUsersWriteProblem());
        if (!rightsProblem.isEmpty()) {
            return end({kExitNeedsElevation, needsElevationText(true, rightsProblem)});
        }
    }
    // Held until this function returns, so it also covers the time the window is open.
    InstallLock lock(productName);
    if (!lock.tryLock()) {
        // Built by hand so that the wording comes from endingOf; its AnotherRun case reads just
        // the folder.
        UninstallResult busy;
        busy.outcome = UninstallResult::Outcome::AnotherRun;
        busy.installDir = QDir::toNativeSeparators(ownDir);
        return end(endingOf(busy));
    }

    const bool closeRunning = options.closeRunning;
    if (!silent) {
        return runInWindow(ownDir, closeRunning);
    }
    // Nobody can be asked: No (the question's default) unless --close-running.
    const RunningProcessQuestion ask = [closeRunning](const QString &text, const QString &) {
        qDebug().noquote() << text.simplified()
                           << (closeRunning ? "--close-running: yes" : "no (the default)");
        return closeRunning;
    };

    UninstallObserver observer;
    // Must precede runUninstall, which asks the observer whether to cancel. The closing call
    // follows directly, as nothing returns in between.
    platform::catchTerminationRequests();
    UninstallResult result = runUninstall(ownDir, ask, &observer);
    platform::endOfTerminationWait();
    if (result.outcome == UninstallResult::Outcome::Removed) {
        platform::refreshStartMenus();
        handOverLeftCopy(&result);
    }
    return end(endingOf(result));
}

// Runs in the copy in the temporary folder. Everything it removes is described by its arguments,
// so a command line that does not fit exactly is refused before any file is touched.
int runLeftCopyRemoval(const QStringList &arguments) {
    // program --finish-uninstall DIR COPY-IDENTITY FOLDER-IDENTITY PARENTS
    //         --after-process VALUE
    bool parentsRead = false;
    LeftMaintenanceCopy left;
    // value gives an empty string for a missing position, so these reads are valid even before the
    // number of arguments is checked below.
    left.installDir = QDir::fromNativeSeparators(arguments.value(2));
    left.copyStamp = arguments.value(3);
    left.folderIdentity = arguments.value(4);
    // The flag separates a real 0 from text that is no number, for which toInt also returns 0.
    left.madeParents = arguments.value(5).toInt(&parentsRead);
    // The size is tested first because at needs an existing position. The wait stands last, so it
    // is reached just when all the rest fits: "2" as the number of parents passes, while "-1" or
    // "x" ends the run without waiting.
    if (arguments.size() != 8 || arguments.at(1) != QLatin1String(kFinishUninstallOption) ||
        !QDir::isAbsolutePath(left.installDir) || left.copyStamp.isEmpty() || !parentsRead ||
        left.madeParents < 0 ||
        arguments.at(6) != QString::fromWCharArray(platform::kAfterProcessOption) ||
        !platform::waitForProcessToEnd(arguments.at(7).toStdWString())) {
        return kExitBadCommandLine;
    }
    // Comes after the wait because the uninstalling process could not remove its own file while it
    // was running.
    removeLeftMaintenanceCopy(left);
    // This copy itself, where the rights allow; otherwise the temporary
    // folder's own clean-up takes it.
    platform::removeAtRestart(platform::installerFilePath());
    // The code does not depend on how the two removals went, as neither result is looked at here.
    return kExitInstalled;
}
