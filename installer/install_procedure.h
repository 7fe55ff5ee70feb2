#pragma once

#include <QString>

#include "installer/config_info.h"
#include "installer/registration.h"

// Receives what the installation procedure reports. Every call arrives on the
// thread that runs the procedure, in this order: progress and state texts as
// they happen, the package texts once the package has been read, and at most
// one failure, after which the procedure returns.
class InstallObserver {
public:
    virtual ~InstallObserver() = default;
    virtual void reportProgress(double progress) = 0;
    virtual void reportState(const QString &state) = 0;
    virtual void reportPackageInfo(const ConfigInfo &info) = 0;
    // reason: a short text for the user, in Chinese.
    virtual void reportFailure(const QString &reason) = 0;
    // Called as the installation reaches each of its steps that change the
    // system ("journal", "placed", "registered", "recorded", "committed",
    // ...), before the step; for tests that stop a run at any of them.
    virtual void reachedStep(const char *step) { (void)step; }
};

// The failure reasons the procedure reports.
namespace installfailure {
extern const char *const kUnreadablePackage;  // "安装包已损坏，无法读取"
extern const char *const kTempWriteFailed;    // "无法写入临时文件"
extern const char *const kUnsafeEntry;        // "安装包含有不安全的文件路径"
extern const char *const kUnpackFailed;       // "文件解压失败"
extern const char *const kTargetNotWritable;  // "无法写入安装目录"
extern const char *const kDiskFull;           // "磁盘空间不足"
extern const char *const kRefusedTarget;  // "不能安装到系统文件夹、用户文件夹或磁盘根目录"
extern const char *const kFolderConflict;  // "安装目录中已有不属于本程序的同名文件"
extern const char *const kEntryNotWritten;  // "无法写入卸载信息"
extern const char *const kEarlierRunStuck;  // "上次中断的安装无法还原"
}  // namespace installfailure

// Installs the package carried by the file at packagePath into installDir
// and registers it. The caller holds the InstallLock for the whole run.
// 1. reports progress 0.1; completes or undoes an installation that did not
//    finish (its journal), and refuses a folder that is surely a mistake;
// 2. copies the package file into a temporary work folder, reads its trailer,
//    writes the archive there (progress 0.3, "解包中...") and checks it;
// 3. plans where each file goes: the previous installation's files (by its
//    record) are replaced, the user's files are left alone, a link or a
//    file of the user's in the package's way stops the installation;
// 4. unpacks into a staging folder inside the installation folder (progress
//    0.6, "安装程序中...", then 0.6 + 0.4 k/n after each of the n entries);
// 5. pauses 500 ms, then moves the files into place one by one, each
//    replaced file set aside first; registers the product (uninstall entry,
//    shortcuts, autorun value) and writes the record; commits;
// 6. deletes what the previous installation had that the new one has not,
//    and the set-aside files.
// Every change is journaled before it is made, so that a failure or a kill
// at any moment is undone (or, after the commit, completed) by this run or
// the next. The chosen folder itself is never renamed, replaced or
// re-permissioned. Temporary files are always removed.
void runInstall(const QString &installDir, const QString &packagePath, InstallObserver *observer,
                const RegistrationChoices &choices = RegistrationChoices(),
                const ConfigInfo &fileConfigInfo = ConfigInfo());

// The folder of the registered installation ("" when there is none): where
// an installation goes by default.
QString previousInstallDir();
