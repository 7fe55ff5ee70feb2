#pragma once

#include <QString>
#include <QStringList>

#include "installer/package/config_info.h"

// What the system said about a failure: the path it concerns and why.
struct FailureCause {
    enum class Kind {
        Unknown,           // the system told nothing more
        PermissionDenied,  // the user may not write there
        ReadOnly,          // the file system is mounted read-only
        NameTooLong,       // a name on the path is too long
        DiskFull,          // neededBytes and freeBytes tell by how much
        InUse,             // another program holds path open; programs names them
    };
    QString path;
    Kind kind = Kind::Unknown;
    QStringList programs;
    qint64 neededBytes = -1;
    qint64 freeBytes = -1;
};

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
    // The path and the system's reason behind the failure reported next,
    // when they are known; called just before reportFailure.
    virtual void reportFailureCause(const FailureCause &cause) { (void)cause; }
    // Asked between the installation's steps and its files until the commit:
    // true ends the installation, undoing what it changed, with the failure
    // installfailure::kCancelled.
    virtual bool cancelRequested() { return false; }
    // Called as the installation reaches each of its steps that change the
    // system ("journal", "placed", "registered", "recorded", "committed",
    // ...), before the step; for tests that stop a run at any of them.
    virtual void reachedStep(const char *step) { (void)step; }
    // After a successful installation that kept files of the user's where
    // the package's copies went in: the folder that holds them (native
    // path) and the files, relative to the installation folder.
    virtual void reportKeptFiles(const QString &folder, const QStringList &files) {
        (void)folder;
        (void)files;
    }
    // After a successful installation: files of the previous installation
    // that could not be removed (native paths). The record keeps them for
    // later runs; restartCompletes when the system removes them all at the
    // next restart.
    virtual void reportNotRemoved(const QStringList &files, bool restartCompletes) {
        (void)files;
        (void)restartCompletes;
    }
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
extern const char *const kFileInUse;        // "安装目录中的文件正被其他程序使用"
// "已安装更新的版本 %1，不能降级到 %2": the installed version, the package's.
extern const char *const kDowngradeRefused;

// The reason for a refused downgrade, and back: true when reason is one,
// with the two versions.
QString downgradeRefused(const QString &installed, const QString &package);
bool isDowngradeRefused(const QString &reason, QString *installed = nullptr,
                        QString *package = nullptr);
// "安装包的产品名称不能用作文件名或注册表项名": see product::nameProblem.
extern const char *const kUnsafeProductName;
// "已安装的“%1”来自另一发行者 %2（安装包的发行者为 %3）": the product, the
// installed entry's publisher, the package's.
extern const char *const kOtherPublisher;
// "安装目录中已安装另一产品“%1”": the product the folder's record names.
extern const char *const kFolderOfOtherProduct;
// The reason that format gives with the arguments, and back: true when
// reason is one, with its arguments in order.
QString reasonWith(const char *format, const QStringList &arguments);
bool matchesReason(const char *format, const QString &reason, QStringList *arguments = nullptr);
// A refusal that --force overrides: the product of the same name comes from
// another publisher, or the folder holds another product.
bool isOtherProductRefused(const QString &reason);
// Another run, of this or another account, installs into the same folder.
extern const char *const kAnotherInstallation;  // "另一个安装程序正在安装到此目录"
extern const char *const kCancelled;            // "安装已取消"
}  // namespace installfailure
