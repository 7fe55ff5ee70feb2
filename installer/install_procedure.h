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

// Installs the package carried by the file at packagePath into installDir,
// writing the new tree beside the target and swapping it in only when it is
// complete:
// 1. reports progress 0.1; cleans up what killed runs left (their temporary
//    work folders, staging and set-aside folders beside the target);
// 2. copies the package file into a temporary work folder, reads its trailer,
//    writes the archive there as "unCompressData.zip.XXXXXX" (progress 0.3,
//    "解包中...") and checks the entry list;
// 3. creates a staging folder beside the target (the target can be created
//    and written) and checks that the free space holds the unpacked archive;
// 4. unpacks into the staging folder (progress 0.6, "安装程序中...", then
//    0.6 + 0.4 k/n after each of the n entries);
// 5. pauses 500 ms, sets the old target aside, moves the staging folder into
//    its place; only then removes what the previous installation registered
//    (uninstall entry, shortcuts, autorun value, taskbar pin), carries the
//    entries a removal keeps (hidden ones) into the new folder, removes the
//    previous directory when it was elsewhere, and deletes the old one.
// Any failure up to the swap is reported with its reason, and leaves the
// previous installation and its registration as they were and nothing of the
// new one; a failure of the swap itself puts the old folder back. Temporary
// files are always removed.
void runInstall(const QString &installDir, const QString &packagePath, InstallObserver *observer);
