#include "installer/apply/install_procedure.h"

#include <QDebug>
#include <QDir>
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
const char *const kFileInUse = "安装目录中的文件正被其他程序使用";
const char *const kDowngradeRefused = "已安装更新的版本 %1，不能降级到 %2";

const char *const kUnsafeProductName = "安装包的产品名称不能用作文件名或注册表项名";
const char *const kOtherPublisher = "已安装的“%1”来自另一发行者 %2（安装包的发行者为 %3）";
const char *const kFolderOfOtherProduct = "安装目录中已安装另一产品“%1”";

QString reasonWith(const char *format, const QStringList &arguments) {
    // One pass: an argument's own "%2" stays as it is.
    const QString text = QString::fromUtf8(format);
    switch (arguments.size()) {
        case 0:
            return text;
        case 1:
            return text.arg(arguments.at(0));
        case 2:
            return text.arg(arguments.at(0), arguments.at(1));
        default:
            return text.arg(arguments.at(0), arguments.at(1), arguments.at(2));
    }
}

bool matchesReason(const char *format, const QString &reason, QStringList *arguments) {
    // The format's text between its markers %1, %2, ..., each part taken
    // literally.
    const QString text = QString::fromUtf8(format);
    QString pattern = QStringLiteral("^");
    int from = 0;
    for (int n = 1;; ++n) {
        const int at = text.indexOf(QStringLiteral("%%1").arg(n), from);
        if (at < 0) {
            break;
        }
        pattern += QRegularExpression::escape(text.mid(from, at - from)) + QStringLiteral("(.*)");
        from = at + 2;
    }
    pattern += QRegularExpression::escape(text.mid(from)) + QLatin1Char('$');
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(reason);
    if (!match.hasMatch()) {
        return false;
    }
    if (arguments) {
        *arguments = match.capturedTexts().mid(1);
    }
    return true;
}

bool isOtherProductRefused(const QString &reason) {
    return matchesReason(kOtherPublisher, reason) || matchesReason(kFolderOfOtherProduct, reason);
}

QString downgradeRefused(const QString &installed, const QString &package) {
    return reasonWith(kDowngradeRefused, {installed, package});
}

bool isDowngradeRefused(const QString &reason, QString *installed, QString *package) {
    QStringList versions;
    if (!matchesReason(kDowngradeRefused, reason, &versions)) {
        return false;
    }
    if (installed) {
        *installed = versions.value(0);
    }
    if (package) {
        *package = versions.value(1);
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

// Says whether the package may be installed as the product it names: a
// product of the same name registered by another publisher, or a folder
// holding another product's installation, is not replaced unless force.
// False after reporting.
bool acceptProduct(const InstalledState &installed, const ConfigInfo &package, bool force,
                   InstallObserver *observer) {
    QString refusal;
    const QString installedPublisher = installed.previous.publisher.trimmed();
    // An entry that names no publisher (written by hand, or damaged) says
    // nothing against the package.
    if (installed.previous.registered && !installedPublisher.isEmpty() &&
        installedPublisher != package.publisher.trimmed()) {
        qInfo().noquote() << "the installed" << installed.productName << "comes from"
                          << installedPublisher << ", the package from" << package.publisher;
        refusal = installfailure::reasonWith(
            installfailure::kOtherPublisher,
            {installed.productName, installedPublisher, package.publisher});
    } else if (installed.hasRecord && !installed.record.product.appChineseName.isEmpty() &&
               installed.record.product.appChineseName != installed.productName) {
        qInfo().noquote() << "the folder" << QDir::toNativeSeparators(installed.target)
                          << "holds an installation of" << installed.record.product.appChineseName;
        refusal = installfailure::reasonWith(installfailure::kFolderOfOtherProduct,
                                             {installed.record.product.appChineseName});
    }
    if (refusal.isEmpty()) {
        return true;
    }
    if (force) {
        qInfo() << "installing over it (--force)";
        return true;
    }
    qInfo() << "refused (--force installs over it)";
    observer->reportFailure(refusal);
    return false;
}

}  // namespace

using namespace installfailure;

void runInstall(const QString &installDir, const QString &packagePath, InstallObserver *observer,
                const RegistrationChoices &choices, const ConfigInfo &fileConfigInfo,
                bool allowDowngrade, bool force) {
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

    // Detect: the package names the product; what of it is installed where.
    PackageFiles package;
    if (!package.prepare(packagePath, installed.target, QString(), observer)) {
        return;
    }
    installed.readEntry(package.info().appChineseName);
    if (installed.movesFromElsewhere()) {
        PackageFiles::removeLeftoversOf(installed.previousDir);
    }
    installed.readRecords();
    if (!acceptProduct(installed, package.info(), force, observer) ||
        !acceptVersion(installed, package.info(), allowDowngrade, observer)) {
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

QString previousInstallDir(const QString &productName) {
    return registeredInstallDir(productName);
}
