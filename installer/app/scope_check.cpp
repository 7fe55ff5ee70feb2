/*
 * Decides whether an installation may go ahead in the run's scope, and clears away the product's
 * installation in the other scope when asked to. prepareScope checks the rights for its own scope
 * first, then looks for the other installation, and uninstalls it only with options.replaceOther.
 * Each refusal goes through refuse, which prints, logs and hands back the same line. Because the
 * uninstall happens here, a run that stops later has already lost the other installation.
 */
#include "installer/app/scope_check.h"

#include <QDebug>

#include <cstdio>

#include "installer/app/install_log.h"
#include "installer/apply/uninstall_procedure.h"
#include "installer/state/installation_scope.h"
#include "platform/install_scope.h"

namespace {

// Returns the code it was given, so that a caller can report and leave in one statement. The text
// must stay a single line, since standard error and the log take it as one.
int refuse(int code, const QString &text, QString *reason) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
    logOutcome(QStringLiteral("exit %1: ").arg(code) + text);
    if (reason) {
        *reason = text;
    }
    return code;
}

QString scopeName(bool allUsers, bool chinese) {
    if (chinese) {
        return allUsers ? QStringLiteral("为所有用户") : QStringLiteral("为当前用户");
    }
    return allUsers ? QStringLiteral("for all users") : QStringLiteral("for the current user");
}

// Keeps the nested uninstall from showing progress of its own; its states still reach the
// diagnostics. Failures are dropped here because prepareScope reads them from the UninstallResult.
class QuietObserver : public InstallObserver {
public:
    void reportProgress(double) override {}
    void reportState(const QString &state) override { qDebug().noquote() << "state" << state; }
    void reportPackageInfo(const ConfigInfo &) override {}
    void reportFailure(const QString &) override {}
};

}  // namespace

QString needsElevationText(bool uninstall, const QString &problem) {
#ifdef Q_OS_WIN
    const QString how = QStringLiteral("以管理员身份运行 / run it as administrator");
#else
    const QString how = QStringLiteral("以 root 身份运行 / run it as root");
#endif
    // how holds both languages around " / ". Its Chinese part fills %3 and its English part is
    // appended after the sentence, which keeps one " / " between the halves; runWizard cuts the
    // line at the first one to show the Chinese alone.
    return (uninstall ? QStringLiteral("卸载失败：卸载为所有用户的安装需要管理员权限（%1），请%3 / "
                                       "Uninstall failed: an installation for all users needs "
                                       "administrator rights to remove (%2)")
                      : QStringLiteral("安装失败：为所有用户安装需要管理员权限（%1），请%3 / "
                                       "Installation failed: installing for all users needs "
                                       "administrator rights (%2)"))
               .arg(problem, problem, how.section(QStringLiteral(" / "), 0, 0)) +
           QStringLiteral("; ") + how.section(QStringLiteral(" / "), 1);
}

int prepareScope(const InstallOptions &options, const QString &productName, QString *reason) {
    const bool allUsers = platform::installScope() == platform::InstallScope::AllUsers;
    qInfo().noquote() << "installing" << scopeName(allUsers, false);
    if (allUsers) {
        // An empty string means that the places can be written. The check comes before the other
        // installation is touched, so missing rights cannot leave the user with neither.
        const QString problem = QString::fromStdWString(platform::allUsersWriteProblem());
        if (!problem.isEmpty()) {
            return refuse(kExitNeedsElevation, needsElevationText(false, problem), reason);
        }
    }
    const ScopedInstallation other = otherScopeInstallation(productName);
    if (!other.found) {
        return kExitInstalled;
    }
    if (!options.replaceOther) {
        // %5 is the switch for the scope that is already installed, %6 the scope of this run. A
        // current-user run that meets an all-users installation is told to pass --all-users, or to
        // replace it and install for the current user.
        return refuse(
            kExitOtherScopeInstallation,
            QStringLiteral("安装失败：%1已%2安装在 %3；如需替换它请使用 "
                           "--replace-other-installation / Installation failed: %1 is installed "
                           "%4 in %3; pass --%5 to install over that installation, or "
                           "--replace-other-installation to uninstall it and install %6")
                .arg(productName, scopeName(other.allUsers, true), other.dir,
                     scopeName(other.allUsers, false),
                     other.allUsers ? QStringLiteral("all-users") : QStringLiteral("current-user"),
                     scopeName(allUsers, false)),
            reason);
    }
    qInfo().noquote() << "replacing the installation" << scopeName(other.allUsers, false) << "in"
                      << other.dir;
    // Declared ahead of the rights check and runUninstall because both must work in the other
    // installation's scope, not in this run's. It stays in place until the function returns.
    const platform::ScopedInstallScope scope(other.allUsers ? platform::InstallScope::AllUsers
                                                            : platform::InstallScope::CurrentUser);
    // Needed although rights were checked above: that check is skipped for a current-user run,
    // which is the very run that can find an all-users installation here.
    if (other.allUsers) {
        const QString problem = QString::fromStdWString(platform::allUsersWriteProblem());
        if (!problem.isEmpty()) {
            return refuse(kExitNeedsElevation, needsElevationText(true, problem), reason);
        }
    }
    const bool closeRunning = options.closeRunning;
    QuietObserver observer;
    // Nobody is asked about running copies: the callback answers with the --close-running choice
    // and logs the question on one line.
    const UninstallResult result = runUninstall(
        other.dir,
        [closeRunning](const QString &text, const QString &) {
            qDebug().noquote() << text.simplified()
                               << (closeRunning ? "--close-running: yes" : "no (the default)");
            return closeRunning;
        },
        &observer);
    if (result.outcome == UninstallResult::Outcome::Removed) {
        qInfo().noquote() << "the installation in" << other.dir << "was uninstalled";
        return kExitInstalled;
    }
    // A running copy and a competing run keep their own exit codes, so a script can tell them from
    // a plain failure.
    const int code = result.outcome == UninstallResult::Outcome::RunningCopy ? kExitRunningCopy
                     : result.outcome == UninstallResult::Outcome::AnotherRun
                         ? kExitAnotherInstallation
                         : kExitFailed;
    // When the result has no problem text, the running program's name fills the brackets instead.
    return refuse(code,
                  QStringLiteral("安装失败：无法卸载%1在 %2 的安装（%3） / Installation failed: "
                                 "the installation %4 in %2 cannot be uninstalled (%3)")
                      .arg(scopeName(other.allUsers, true), other.dir,
                           result.problem.isEmpty() ? result.runningProgram : result.problem,
                           scopeName(other.allUsers, false)),
                  reason);
}
