#include "installer/apply/install_procedure.h"

#include <QDebug>
#include <QRegularExpression>

#include "installer/apply/failure_cause.h"
#include "installer/apply/install_plan.h"
#include "installer/apply/installation.h"
#include "installer/apply/package_files.h"
#include "installer/state/install_journal.h"
#include "installer/state/install_lock.h"
#include "installer/state/install_target.h"
#include "installer/state/installed_state.h"
#include "installer/state/product_version.h"
#include "installer/state/work_folder.h"

namespace installfailure {
const char *const kUnreadablePackage = "安装包已损坏，无法读取";
const char *const kTempWriteFailed = "无法写入临时文件";
const char *const kUnsafeEntry = "安装包含有不安全的文件路径";
const char *const kUnpackFailed = "文件解压失败";
const char *const kTargetNotWritable = "无法写入安装目录";
const char *const kDiskFull = "磁盘空间不足";
const char *const kRefusedTarget = "不能安装到系统文件夹、用户文件夹或磁盘根目录";
const char *const kFolderConflict = "安装目录中已有不属于本程序的同名文件";
const char *const kEntryNotWritten = "无法写入卸载信息";
const char *const kEarlierRunStuck = "上次中断的安装无法还原";
const char *const kDowngradeRefused = "已安装更新的版本 %1，不能降级到 %2";

QString downgradeRefused(const QString &installed, const QString &package) {
    return QString::fromUtf8(kDowngradeRefused).arg(installed, package);
}

bool isDowngradeRefused(const QString &reason, QString *installed, QString *package) {
    // The format's text around %1 and %2, each part taken literally.
    const QString format = QString::fromUtf8(kDowngradeRefused);
    const int first = format.indexOf(QStringLiteral("%1"));
    const int second = format.indexOf(QStringLiteral("%2"));
    const QString pattern =
        QRegularExpression::escape(format.left(first)) + QStringLiteral("(.*)") +
        QRegularExpression::escape(format.mid(first + 2, second - first - 2)) +
        QStringLiteral("(.*)") + QRegularExpression::escape(format.mid(second + 2));
    const QRegularExpressionMatch match =
        QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$')).match(reason);
    if (!match.hasMatch()) {
        return false;
    }
    if (installed) {
        *installed = match.captured(1);
    }
    if (package) {
        *package = match.captured(2);
    }
    return true;
}
const char *const kAnotherInstallation = "另一个安装程序正在安装到此目录";
const char *const kCancelled = "安装已取消";
}  // namespace installfailure

namespace {

// Says what installing the package over what is installed in the target
// is; false (after reporting) for a downgrade that is not allowed.
bool acceptVersion(const InstalledState &installed, const ConfigInfo &package, bool allowDowngrade,
                   InstallObserver *observer) {
    // What the folder holds by its record; else what the entry says of it.
    const bool hasInstallation = installed.hasRecord || installed.legacy;
    const QString version =
        installed.hasRecord ? installed.record.product.version : installed.previous.version;
    switch (versionChange(version, package.version, hasInstallation)) {
        case VersionChange::NewInstallation:
            qInfo().noquote() << "new installation of version" << package.version;
            return true;
        case VersionChange::Upgrade:
            qInfo().noquote() << "upgrade from version" << version << "to" << package.version;
            return true;
        case VersionChange::Reinstall:
            qInfo().noquote() << "reinstall of version" << version
                              << "(missing and changed files of the package are put back)";
            return true;
        case VersionChange::Unknown:
            qInfo().noquote() << "installing version" << package.version
                              << "over an installation of unknown version";
            return true;
        case VersionChange::Downgrade:
            break;
    }
    if (allowDowngrade) {
        qInfo().noquote() << "downgrade from version" << version << "to" << package.version
                          << "(allowed)";
        return true;
    }
    qInfo().noquote() << "refusing to downgrade from version" << version << "to" << package.version
                      << "(--allow-downgrade allows it)";
    observer->reportFailure(installfailure::downgradeRefused(version, package.version));
    return false;
}

}  // namespace

using namespace installfailure;

void runInstall(const QString &installDir, const QString &packagePath, InstallObserver *observer,
                const RegistrationChoices &choices, const ConfigInfo &fileConfigInfo,
                bool allowDowngrade) {
    observer->reportProgress(0.01);
    InstalledState installed(resolvedDir(installDir));
    qDebug() << "install path = " << installDir;

    const QString refused = installTargetProblem(installed.target);
    if (!refused.isEmpty()) {
        qInfo().noquote() << "refusing the installation folder:" << refused;
        observer->reportFailure(QString::fromUtf8(kRefusedTarget));
        return;
    }
    // A folder an older installer version set aside goes back first: the
    // lock below makes the folder when it is missing.
    removeLeftoversBeside(installed.target);
    // One run at a time in the folder, whichever account runs it.
    InstallFolderLock folderLock;
    QString problem;
    switch (folderLock.lock(installed.target, &problem)) {
        case InstallFolderLock::Outcome::Locked:
            break;
        case InstallFolderLock::Outcome::HeldByAnother:
            qInfo().noquote() << "another installation into" << installed.target << "is running";
            observer->reportFailure(QString::fromUtf8(kAnotherInstallation));
            return;
        case InstallFolderLock::Outcome::Failed:
            qInfo().noquote() << "the installation folder's lock cannot be taken:" << problem;
            // The folder (or a folder on its way) could not be made or written.
            reportWriteFailureCause(observer, installed.target);
            observer->reportFailure(QString::fromUtf8(kTargetNotWritable));
            return;
    }
    installed.madeFolders = folderLock.madeFolders();

    // A run that did not finish comes first: its journal says what to undo.
    observer->reachedStep("recovery");
    if (recoverInterruptedInstallation(installed.target) == Recovery::Failed) {
        observer->reportFailure(QString::fromUtf8(kEarlierRunStuck));
        return;
    }

    // Detect: what is installed where.
    installed.readEntry();
    PackageFiles package;
    if (!package.prepare(packagePath, installed.target, installed.previousDir, observer)) {
        return;
    }
    installed.readRecords();
    if (!acceptVersion(installed, package.info(), allowDowngrade, observer)) {
        return;
    }

    // Plan: what changes.
    InstallPlan plan;
    QString failure;
    FailureCause cause;
    if (!planInstall(installed, package.summary(), package.alwaysExecutable(), &plan, &failure,
                     &cause)) {
        if (!cause.path.isEmpty()) {
            observer->reportFailureCause(cause);
        }
        observer->reportFailure(failure);
        return;
    }

    // Apply: every change journaled before it is made.
    Installation(installed, plan, package, choices, fileConfigInfo, observer).apply();
}

QString previousInstallDir() {
    return registeredInstallDir();
}
