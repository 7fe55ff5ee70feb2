#include "installer/install_procedure.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimer>

#include "installer/archive_extractor.h"
#include "installer/install_staging.h"
#include "installer/package_reader.h"
#include "installer/product_paths.h"
#include "installer/registration.h"
#include "installer/remove_dir.h"
#include "platform/disk_space.h"
#include "platform/file_copy.h"
#include "platform/flush_to_disk.h"
#include "platform/registration.h"
#include "platform/shell.h"

namespace {

const char *const kUnreadablePackage = "安装包已损坏，无法读取";
const char *const kTempWriteFailed = "无法写入临时文件";
const char *const kUnsafeEntry = "安装包含有不安全的文件路径";
const char *const kUnpackFailed = "文件解压失败";
const char *const kTargetNotWritable = "无法写入安装目录";
const char *const kDiskFull = "磁盘空间不足";

constexpr qint64 kPauseMilliseconds = 500;
// Room for the file system's own bookkeeping: every file takes whole blocks.
constexpr qint64 kBlockSlack = 4096;

QString text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// What the uninstall entry says about the previous installation.
struct PreviousInstallation {
    QString path;
    QString exeName;
};

PreviousInstallation readPreviousInstallation() {
    const platform::UninstallEntry previous =
        platform::readUninstallEntry(product::registryName().toStdWString());
    PreviousInstallation result{QString::fromStdWString(previous.installPath),
                                QString::fromStdWString(previous.exeName)};
    qDebug() << "exeName to" << result.exeName;
    return result;
}

// Removes what the previous installation registered: its uninstall entry,
// shortcuts and their icons, autorun value and taskbar pin.
void removePreviousRegistration(const PreviousInstallation &previous) {
    platform::clearUninstallEntry(product::registryName().toStdWString());
    removeProductShortcuts(previous.exeName);
}

// A directory path with links resolved where it exists, "/" separators.
QString resolvedDir(const QString &path) {
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(clean).absoluteFilePath()) : canonical;
}

bool isSameOrInside(const QString &path, const QString &dir) {
    return path == dir || path.startsWith(dir + QLatin1Char('/'));
}

// Gives the processes ended by the running-instance check time to go away.
void pause(qint64 milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(int(milliseconds), &loop, &QEventLoop::quit);
    loop.exec();
}

QString reasonFor(ArchiveExtractor::Error error) {
    switch (error) {
        case ArchiveExtractor::Error::UnsafeEntry:
            return text(kUnsafeEntry);
        case ArchiveExtractor::Error::EntryFailed:
        case ArchiveExtractor::Error::ArchiveFailed:
            return text(kUnpackFailed);
        case ArchiveExtractor::Error::WriteFailed:
            return text(kTargetNotWritable);
        case ArchiveExtractor::Error::DiskFull:
            return text(kDiskFull);
        default:
            return text(kUnreadablePackage);
    }
}

// The run's temporary files: the copy of the package and its archive.
struct TemporaryFiles {
    QString copyPath;
    QTemporaryFile archive;

    // Removing them frees a good part of the page cache, which takes time:
    // it is done once the archive is unpacked, within the pause.
    void remove() {
        if (!copyPath.isEmpty()) {
            QFile::remove(copyPath);
        }
        archive.remove();
    }
};

QString reasonFor(platform::FileCopy copied) {
    return text(copied == platform::FileCopy::ReadFailed ? kUnreadablePackage : kTempWriteFailed);
}

// Copies the package into the work folder, reads its trailer and writes its
// archive there. Both copies are made by the system, without taking the
// bytes through the program. On failure returns the reason.
QString extractArchiveFile(const QString &packagePath, const QString &workDir,
                           TemporaryFiles &files, InstallObserver *observer) {
    qDebug().noquote() << packagePath;
    QFile own(packagePath);
    if (!own.open(QIODevice::ReadOnly)) {
        qDebug().noquote()
            << QStringLiteral("open Fialed %1: %2").arg(packagePath, own.errorString());
        return text(kUnreadablePackage);
    }
    own.close();
    files.copyPath = workDir + QLatin1Char('/') + QFileInfo(packagePath).fileName();
    qDebug() << "start copy to" << files.copyPath;
    const platform::FileCopy copied =
        platform::copyFilePart(QDir::toNativeSeparators(packagePath).toStdWString(), 0, -1,
                               QDir::toNativeSeparators(files.copyPath).toStdWString());
    if (copied != platform::FileCopy::Copied) {
        qDebug().noquote()
            << QStringLiteral("Cannot copy %1 to %2").arg(packagePath, files.copyPath);
        return reasonFor(copied);
    }
    QFile copy(files.copyPath);
    ConfigInfo info;
    qint64 zipSize = 0;
    qint64 zipOffset = 0;
    if (!openForReading(copy) || !readPackageTrailer(copy, &info, &zipSize, &zipOffset)) {
        return text(kUnreadablePackage);
    }
    copy.close();
    observer->reportPackageInfo(info);

    // The temporary file only reserves a unique name; the system writes it.
    files.archive.setFileTemplate(workDir + QStringLiteral("/unCompressData.zip"));
    if (!openForWriting(files.archive)) {
        return text(kTempWriteFailed);
    }
    files.archive.close();
    observer->reportProgress(0.3);
    observer->reportState(QStringLiteral("解包中..."));
    const platform::FileCopy written = platform::copyFilePart(
        QDir::toNativeSeparators(files.copyPath).toStdWString(), zipOffset, zipSize,
        QDir::toNativeSeparators(files.archive.fileName()).toStdWString());
    if (written != platform::FileCopy::Copied) {
        qDebug() << "cannot write" << files.archive.fileName();
        return reasonFor(written);
    }
    return QString();
}

// Unpacks into the staging folder with progress. On failure returns the
// reason.
QString unpack(const QString &archivePath, const QString &stagingDir, const ConfigInfo &info,
               InstallObserver *observer) {
    ArchiveExtractor extractor;
    QStringList executables{product::uninstallerFileName()};
    if (!info.appName.isEmpty()) {
        executables << info.appName;
    }
    extractor.setAlwaysExecutable(executables);
    QObject::connect(
        &extractor, &ArchiveExtractor::signalUnCompressProgress, &extractor,
        [observer](int curcount, int totalcount) {
            // The last step is exactly 1.0, whatever the rounding.
            observer->reportProgress(curcount == totalcount ? 1.0
                                                            : 0.6 + curcount * 0.4 / totalcount);
        },
        Qt::DirectConnection);
    if (extractor.extractAll(archivePath, stagingDir).isEmpty()) {
        return reasonFor(extractor.error());
    }
    return QString();
}

// Keeps the package texts for the caller and for the unpacking step.
class PackageInfoTap : public InstallObserver {
public:
    explicit PackageInfoTap(InstallObserver *next) : next(next) {}
    void reportProgress(double progress) override { next->reportProgress(progress); }
    void reportState(const QString &state) override { next->reportState(state); }
    void reportPackageInfo(const ConfigInfo &packageInfo) override {
        info = packageInfo;
        next->reportPackageInfo(packageInfo);
    }
    void reportFailure(const QString &reason) override { next->reportFailure(reason); }

    InstallObserver *next;
    ConfigInfo info;
};

}  // namespace

void runInstall(const QString &installDir, const QString &packagePath,
                InstallObserver *userObserver) {
    PackageInfoTap tap(userObserver);
    InstallObserver *observer = &tap;
    observer->reportProgress(0.1);

    const QString targetDir = resolvedDir(installDir);
    const PreviousInstallation previous = readPreviousInstallation();
    const QString previousDir = previous.path.isEmpty() ? QString() : resolvedDir(previous.path);

    // The run's temporary files live in a work folder of its own, which also
    // holds the lock that tells other runs this one is alive; then what runs
    // that were killed left behind goes.
    const QString tempDir = QDir::tempPath();
    WorkFolder work;
    if (!work.create(tempDir)) {
        qDebug() << "cannot create a folder in" << tempDir;
        observer->reportFailure(text(kTempWriteFailed));
        return;
    }
    removeLeftoverWorkFolders(tempDir);
    removeLeftoversBeside(targetDir);
    if (!previousDir.isEmpty()) {
        removeLeftoversBeside(previousDir);
    }

    // The package is read and checked before anything on the system changes.
    TemporaryFiles temporary;
    const QString packageFailure =
        extractArchiveFile(packagePath, work.path(), temporary, observer);
    if (!packageFailure.isEmpty()) {
        observer->reportFailure(packageFailure);
        return;
    }
    // Entries that would land outside the directory are refused here too,
    // while the previous installation is still in place.
    ArchiveExtractor::Summary summary;
    const ArchiveExtractor::Error archiveError =
        ArchiveExtractor::checkEntries(temporary.archive.fileName(), &summary);
    if (archiveError != ArchiveExtractor::Error::None) {
        qDebug() << "the package's archive cannot be installed" << temporary.archive.fileName();
        observer->reportFailure(reasonFor(archiveError));
        return;
    }

    // The target must be a folder that can be created and written, with room
    // for everything the archive holds.
    qDebug() << "install path = " << installDir;
    if (isProtectedDir(targetDir)) {
        qDebug() << "refusing to install into" << targetDir;
        observer->reportFailure(text(kTargetNotWritable));
        return;
    }
    StagingArea staging;
    if (staging.create(targetDir, work.lockPath()) != StagingArea::Result::Ok) {
        qDebug() << "cannot create a folder beside" << targetDir;
        observer->reportFailure(text(kTargetNotWritable));
        return;
    }
    const qint64 needed = summary.unpackedBytes + summary.entries * kBlockSlack;
    const qint64 free = platform::freeDiskSpace(staging.path().toStdWString());
    if (free >= 0 && free < needed) {
        qDebug() << "free space" << free << "needed" << needed;
        observer->reportFailure(text(kDiskFull));
        return;
    }

    observer->reportProgress(0.6);
    observer->reportState(QStringLiteral("安装程序中..."));
    const QString unpackFailure =
        unpack(temporary.archive.fileName(), staging.path(), tap.info, observer);
    if (!unpackFailure.isEmpty()) {
        observer->reportFailure(unpackFailure);
        return;
    }

    qDebug() << "unpacked into" << staging.path();
    // Everything written must be on the disk before the renames that make it
    // the installation: a power loss later must not find it empty. The flush
    // runs within the pause that gives ended processes time to let go of
    // their files.
    QElapsedTimer waited;
    waited.start();
    // Gone before the flush, so that it does not write them to the disk.
    temporary.remove();
    if (!platform::flushToDisk(QDir::toNativeSeparators(staging.path()).toStdWString())) {
        qDebug() << "cannot write" << staging.path() << "to the disk";
        observer->reportFailure(text(kTargetNotWritable));
        return;
    }
    pause(qMax<qint64>(0, kPauseMilliseconds - waited.elapsed()));
    qDebug() << "swapping in" << staging.path();
    if (!staging.swapIn()) {
        observer->reportFailure(text(kTargetNotWritable));
        return;
    }
    // The new installation is in place: what the previous one registered
    // goes now, and of its folder only what a removal would keep stays.
    removePreviousRegistration(previous);
    const bool replacedPrevious = previousDir == targetDir;
    staging.carryOver(replacedPrevious ? StagingArea::Keep::WhatRemovalKeeps
                                       : StagingArea::Keep::EverythingNotReplaced);
    if (!previousDir.isEmpty() && !replacedPrevious) {
        if (isSameOrInside(targetDir, previousDir)) {
            qDebug() << "keeping" << previousDir << "which holds the new installation";
        } else {
            removeDir(previous.path);
        }
    }
    staging.finish();
    qDebug() << "installed in" << targetDir;
}
