#include "installer/apply/install_procedure.h"

#include <QDebug>

#include "installer/apply/install_plan.h"
#include "installer/apply/installation.h"
#include "installer/apply/package_files.h"
#include "installer/state/install_journal.h"
#include "installer/state/install_lock.h"
#include "installer/state/install_target.h"
#include "installer/state/installed_state.h"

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
const char *const kCancelled = "安装已取消";
}  // namespace installfailure

using namespace installfailure;

void runInstall(const QString &installDir, const QString &packagePath, InstallObserver *observer,
                const RegistrationChoices &choices, const ConfigInfo &fileConfigInfo) {
    observer->reportProgress(0.01);
    InstalledState installed(resolvedDir(installDir));
    qDebug() << "install path = " << installDir;

    // A run that did not finish comes first: its journal says what to undo.
    observer->reachedStep("recovery");
    if (recoverInterruptedInstallation(InstallLock::journalPath()) == Recovery::Failed) {
        observer->reportFailure(QString::fromUtf8(kEarlierRunStuck));
        return;
    }
    const QString refused = installTargetProblem(installed.target);
    if (!refused.isEmpty()) {
        qInfo().noquote() << "refusing the installation folder:" << refused;
        observer->reportFailure(QString::fromUtf8(kRefusedTarget));
        return;
    }

    // Detect: what is installed where.
    installed.readEntry();
    PackageFiles package;
    if (!package.prepare(packagePath, installed.target, installed.previousDir, observer)) {
        return;
    }
    installed.readRecords();

    // Plan: what changes.
    InstallPlan plan;
    QString failure;
    FailureCause cause;
    if (!planInstall(installed, package.summary(), &plan, &failure, &cause)) {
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
