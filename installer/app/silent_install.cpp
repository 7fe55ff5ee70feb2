/*
 * Runs one unattended installation, from checking the package to the process exit code. The
 * package is read first because its product name selects the lock, the scope check and the default
 * folder. Then running copies are dealt with and runInstall does the work. It reports through
 * SilentObserver, whose fields are read after it returns to choose the outcome. Refusals decided
 * here go through fail, which prints, logs and hands back the code.
 */
#include "installer/app/silent_install.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <cstdio>

#include "installer/app/install_log.h"
#include "installer/app/messages.h"
#include "installer/app/scope_check.h"
#include "installer/apply/install_procedure.h"
#include "installer/apply/package_files.h"
#include "installer/apply/running_instance.h"
#include "installer/package/config_file.h"
#include "installer/state/install_lock.h"
#include "installer/state/product_paths.h"
#include "platform/shell.h"
#include "platform/termination.h"

namespace {

// Records what the procedure reports; progress (every 5 %) and state go to
// the log. A request to end the process (SIGTERM, SIGINT; the console
// closed) cancels the installation, which undoes what it did.
class SilentObserver : public InstallObserver {
public:
    // Multiplying by 20 turns a fraction into steps of 5 %, and the tiny addend keeps a product
    // just below a whole number from being cut down a step. For example 0.37 gives 7.4, so step 7
    // and "35%". A repeated or lower step logs nothing.
    void reportProgress(double progress) override {
        const int step = int(progress * 20 + 1e-9);
        if (step > loggedStep) {
            loggedStep = step;
            qDebug().noquote() << "progress" << QStringLiteral("%1%").arg(step * 5);
        }
    }
    void reportState(const QString &state) override { qDebug().noquote() << "state" << state; }
    void reportPackageInfo(const ConfigInfo &info) override { packageInfo = info; }
    void reportFailure(const QString &reason) override { failure = reason; }
    void reportKeptFiles(const QString &folder, const QStringList &files) override {
        // Assigned here but appended to in reportNotRemoved, so the kept-files report has to come
        // first for both notes to reach the outcome line.
        keptNote = keptFilesText(folder, files.size());
    }
    void reportNotRemoved(const QStringList &files, bool restartCompletes) override {
        keptNote += notRemovedText(files, restartCompletes);
    }
    void reportFailureCause(const FailureCause &reported) override { cause = reported; }
    bool cancelRequested() override { return platform::terminationRequested(); }

    ConfigInfo packageInfo;
    QString keptNote;
    // Empty means success: runSilentInstall tells the outcomes apart by this text alone.
    QString failure;
    FailureCause cause;

private:
    // Starts below step 0 so that a first report of 0 % is logged too.
    int loggedStep = -1;
};

// Returns the code it was given, so a caller can report and leave in one statement. The text is
// added after arg has run, so a percent sign in a path is not taken for a placeholder.
int fail(int code, const QString &text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
    logOutcome(QStringLiteral("exit %1: ").arg(code) + text);
    return code;
}

}  // namespace

int runSilentInstall(const InstallOptions &options, const QString &packagePath,
                     const QString &configXmlPath) {
    // The package names the product: its lock, its default folder, its entry.
    ConfigInfo packageInfo;
    // An empty result means the package can be used. The branch for an unsafe name still reads the
    // name from packageInfo, so check has to fill that in even when it reports this problem.
    const QString packageProblem = PackageFiles::check(packagePath, &packageInfo);
    if (!packageProblem.isEmpty()) {
        if (packageProblem == QString::fromUtf8(installfailure::kUnsafeProductName)) {
            return fail(kExitFailed,
                        unsafeProductNameText(packageInfo.appChineseName,
                                              product::nameProblem(packageInfo.appChineseName)));
        }
        return fail(kExitFailed, bilingualFailure(packageProblem));
    }
    const QString productName = packageInfo.appChineseName;
    // Before anything else: another run may be changing the same files.
    InstallLock lock(productName);
    // The lock is a local object, so it lasts until this function returns and covers the launch at
    // the end as well.
    if (!lock.tryLock()) {
        return fail(kExitAnotherInstallation, anotherInstallationText(productName));
    }
    // Here kExitInstalled means "go on". Any other value is already the final exit code and is
    // passed on without a further message from here.
    const int scopeCode = prepareScope(options, productName);
    if (scopeCode != kExitInstalled) {
        return scopeCode;
    }
    const QString installDir =
        options.installDir.isEmpty() ? defaultInstallDir(productName) : options.installDir;
    if (installDir.isEmpty()) {
        return fail(kExitFailed,
                    QStringLiteral("安装失败：不知道主目录，无法确定默认的安装目录，请用 --dir "
                                   "指定 / Installation failed: no home folder is "
                                   "known for the default installation folder; "
                                   "give one with --dir"));
    }
    qInfo().noquote() << "silent install of" << productName << "from" << packagePath << "into"
                      << installDir;

    // Nobody can be asked: the answer is No (the default of the question,
    // as /SUPPRESSMSGBOXES has it) unless --close-running said Yes.
    const bool closeRunning = options.closeRunning;
    const RunningCopyCheck copies = checkRunningCopies(
        runningCopyFolders(installDir, productName),
        [closeRunning](const QString &text, const QString &) {
            qDebug().noquote() << text.simplified()
                               << (closeRunning ? "--close-running: yes" : "no (the default)");
            return closeRunning;
        });
    if (copies.outcome == RunningCopyCheck::Outcome::Declined) {
        // Names just the first copy found; front() relies on Declined coming with a non-empty
        // list.
        const QString first =
            QDir::toNativeSeparators(QString::fromStdString(copies.found.front().executablePath));
        return fail(kExitRunningCopy,
                    QStringLiteral("安装失败：%1 正在运行，请关闭后重试或使用 --close-running "
                                   "(/CLOSEAPPLICATIONS) / Installation failed: %1 is running; "
                                   "close it or pass --close-running (/CLOSEAPPLICATIONS)")
                        .arg(first));
    }
    // Without a process list nobody can tell whether a copy is running, so the run stops with the
    // same code as for a running copy.
    if (copies.outcome == RunningCopyCheck::Outcome::ListFailed) {
        return fail(kExitRunningCopy,
                    QStringLiteral("安装失败：无法获取进程列表 / Installation failed: "
                                   "the running programs cannot be listed"));
    }
    if (copies.outcome == RunningCopyCheck::Outcome::Ended) {
        qDebug() << "删除进程成功";
    }

    ConfigInfo fileConfigInfo;
    readConfigXmlFile(configXmlPath, &fileConfigInfo);
    SilentObserver observer;
    // Has to come before runInstall, so that a request arriving during the installation is seen by
    // cancelRequested.
    platform::catchTerminationRequests();
    runInstall(installDir, packagePath, &observer, options.choices, fileConfigInfo,
               options.allowDowngrade, options.force);
    // The destructor makes the closing call on each return below, after fail or logOutcome has
    // run. Locals go in reverse order, so it also runs before the lock is released.
    struct EndOfWait {
        ~EndOfWait() { platform::endOfTerminationWait(); }
    } endOfWait;
    if (observer.failure == QString::fromUtf8(installfailure::kCancelled)) {
        return fail(kExitCancelled,
                    QStringLiteral("安装已取消，没有做任何更改 / The installation was "
                                   "cancelled; nothing was changed"));
    }
    if (observer.failure == QString::fromUtf8(installfailure::kAnotherInstallation)) {
        return fail(kExitAnotherInstallation, anotherInstallationText(productName));
    }
    if (!observer.failure.isEmpty()) {
        qDebug() << "Install Failed" << observer.failure;
        // The refusals have exit codes of their own so that a calling script can tell them from a
        // general failure; the text is built the same way for all three.
        const int code =
            installfailure::isDowngradeRefused(observer.failure)      ? kExitDowngradeRefused
            : installfailure::isOtherProductRefused(observer.failure) ? kExitOtherProduct
                                                                      : kExitFailed;
        return fail(code, bilingualFailure(observer.failure, observer.cause));
    }
    qDebug() << "Install Over";
    platform::refreshStartMenus();

    if (options.launch) {
        // The program's name comes from the info reported during the installation, not from the
        // packageInfo read for the early check.
        const QString programPath = product::pathInDir(installDir, observer.packageInfo.appName);
        std::uint32_t id = 0;
        // A failed start is logged but leaves the exit code at kExitInstalled, since the
        // installation itself is complete. The id is logged just when the start succeeded.
        const bool started = platform::openProgram(programPath.toStdWString(), &id);
        qDebug() << "start exe " << programPath;
        qInfo().noquote() << (started
                                  ? QStringLiteral("launched: pid %1 %2").arg(id).arg(programPath)
                                  : QStringLiteral("launch failed: %1").arg(programPath));
    }
    // One arg call fills both %1 places, in the Chinese and the English half. The kept note is
    // added afterwards, so file names in it are not searched for placeholders.
    logOutcome(QStringLiteral("exit 0: 已安装到 %1 / installed into %1").arg(installDir) +
               observer.keptNote);
    return kExitInstalled;
}
