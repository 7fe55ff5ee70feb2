#pragma once

#include <QString>

#include "installer/config_info.h"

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
};

// Installs the package carried by the file at packagePath into installDir:
// 1. reports progress 0.1;
// 2. copies the package file to a temporary file, reads its trailer, writes
//    the archive to a temporary "unCompressData.zip" file (progress 0.3,
//    "解包中...") and checks that the archive opens and lists its entries;
// 3. only then removes the previous installation recorded in the uninstall
//    entry: the entry itself, the shortcuts, the autorun value, the taskbar
//    pin and the directory;
// 4. pauses 500 ms, then unpacks the archive (progress 0.6, "安装程序中...",
//    then 0.6 + 0.4 k/n after each of the n entries).
// A package that cannot be read is reported before anything on the system
// has changed; an entry that cannot be unpacked is reported after the files
// written so far have been deleted. Temporary files are always removed.
void runInstall(const QString &installDir, const QString &packagePath, InstallObserver *observer);
