#include "installer/apply/package_files.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "installer/package/file_problem.h"
#include "installer/package/package_reader.h"
#include "installer/state/install_record.h"
#include "installer/state/owned_paths.h"
#include "installer/state/product_paths.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"

namespace {

using namespace installfailure;

QString text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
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

QString reasonFor(platform::FileCopy copied) {
    return text(copied == platform::FileCopy::ReadFailed ? kUnreadablePackage : kTempWriteFailed);
}

// Runs that completed leave "done-" folders behind only when something in
// them could not be deleted then; they hold nothing anybody needs.
void removeDoneFolders(const QString &installDir) {
    const QString folder = recordFolder(installDir);
    if (platform::entryKind(systemPath(folder)) != platform::EntryKind::Directory) {
        return;
    }
    for (const QString &name :
         QDir(folder).entryList({QStringLiteral("done-*")}, QDir::Dirs | QDir::Hidden)) {
        removeOwnTree(folder + QLatin1Char('/') + name);
    }
}

}  // namespace

bool PackageFiles::prepare(const QString &packagePath, const QString &target,
                           const QString &previousDir, InstallObserver *observer) {
    // The run's temporary files live in a work folder of its own, which also
    // holds the lock that tells other runs this one is alive; then what runs
    // that were killed left behind goes.
    const QString tempDir = QDir::tempPath();
    if (!work.create(tempDir)) {
        qDebug() << "cannot create a folder in" << tempDir;
        observer->reportFailure(text(kTempWriteFailed));
        return false;
    }
    removeLeftoverWorkFolders(tempDir);
    removeLeftoversBeside(target);
    removeDoneFolders(target);
    if (!previousDir.isEmpty() && previousDir != target) {
        removeLeftoversBeside(previousDir);
        removeDoneFolders(previousDir);
    }

    // The package is read and checked before anything on the system changes.
    const QString packageFailure = copyArchive(packagePath, observer);
    if (!packageFailure.isEmpty()) {
        observer->reportFailure(packageFailure);
        return false;
    }
    // Entries that would land outside the directory are refused here too,
    // while the previous installation is still in place.
    const ArchiveExtractor::Error archiveError =
        ArchiveExtractor::checkEntries(archive.fileName(), &archiveSummary);
    if (archiveError != ArchiveExtractor::Error::None) {
        qDebug() << "the package's archive cannot be installed" << archive.fileName();
        observer->reportFailure(reasonFor(archiveError));
        return false;
    }
    QStringList paths = archiveSummary.folders;
    for (const ArchiveExtractor::Summary::File &file : archiveSummary.files) {
        paths << file.path;
    }
    for (const QString &path : paths) {
        if (!isSafeRelativePath(path)) {
            qInfo() << "the package writes into the installer's own folder:" << path;
            observer->reportFailure(text(kUnsafeEntry));
            return false;
        }
    }
    return true;
}

// Copies the package into the work folder, reads its trailer and writes its
// archive there. Both copies are made by the system, without taking the
// bytes through the program. On failure returns the reason.
QString PackageFiles::copyArchive(const QString &packagePath, InstallObserver *observer) {
    const QString workDir = work.path();
    qDebug().noquote() << packagePath;
    QFile own(packagePath);
    if (!own.open(QIODevice::ReadOnly)) {
        qDebug().noquote()
            << QStringLiteral("open Fialed %1: %2").arg(packagePath, own.errorString());
        // Missing, a folder, no permission: the user is told which.
        const FileProblem problem = readProblem(packagePath);
        return problem.isNull() ? text(kUnreadablePackage)
                                : QStringLiteral("无法打开安装包（%1）").arg(problem.chinese);
    }
    own.close();
    copyPath = workDir + QLatin1Char('/') + QFileInfo(packagePath).fileName();
    qDebug() << "start copy to" << copyPath;
    const platform::FileCopy copied = platform::copyFilePart(native(packagePath).toStdWString(), 0,
                                                             -1, native(copyPath).toStdWString());
    if (copied != platform::FileCopy::Copied) {
        qDebug().noquote() << QStringLiteral("Cannot copy %1 to %2").arg(packagePath, copyPath);
        return reasonFor(copied);
    }
    QFile copy(copyPath);
    qint64 zipSize = 0;
    qint64 zipOffset = 0;
    if (!openForReading(copy) || !readPackageTrailer(copy, &packageInfo, &zipSize, &zipOffset)) {
        return text(kUnreadablePackage);
    }
    copy.close();
    observer->reportPackageInfo(packageInfo);

    // The temporary file only reserves a unique name; the system writes it.
    archive.setFileTemplate(workDir + QStringLiteral("/unCompressData.zip"));
    if (!openForWriting(archive)) {
        return text(kTempWriteFailed);
    }
    archive.close();
    observer->reportProgress(0.3);
    observer->reportState(QStringLiteral("解包中..."));
    const platform::FileCopy written =
        platform::copyFilePart(native(copyPath).toStdWString(), zipOffset, zipSize,
                               native(archive.fileName()).toStdWString());
    if (written != platform::FileCopy::Copied) {
        qDebug() << "cannot write" << archive.fileName();
        return reasonFor(written);
    }
    return QString();
}

QString PackageFiles::unpack(const QString &stagingDir, InstallObserver *observer) const {
    ArchiveExtractor extractor;
    QStringList executables{product::uninstallerFileName()};
    if (!packageInfo.appName.isEmpty()) {
        executables << packageInfo.appName;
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
    if (extractor.extractAll(archive.fileName(), stagingDir).isEmpty()) {
        return reasonFor(extractor.error());
    }
    return QString();
}

void PackageFiles::removeTemporaryFiles() {
    if (!copyPath.isEmpty()) {
        QFile::remove(copyPath);
    }
    archive.remove();
}
