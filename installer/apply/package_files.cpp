/*
 * Checks the package file where it lies, then copies out of it what an installation needs. prepare
 * comes first: it opens the file and fills the archive's offset, size, name and summary, which
 * unpack and writeProgramImage then work from. The file stays open until removeTemporaryFiles, so
 * the program image has to be copied before that. check does the same reading into variables of
 * its own and leaves the object as it was. Functions that return a QString give the reason for the
 * failure, empty for success.
 */
#include "installer/apply/package_files.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

#include "installer/apply/failure_cause.h"
#include "installer/package/file_problem.h"
#include "installer/package/package_reader.h"
#include "installer/state/install_record.h"
#include "installer/state/owned_paths.h"
#include "installer/state/product_paths.h"
#include "platform/disk_space.h"
#include "platform/file_modes.h"
#include "platform/file_system.h"
#include "platform/open_file.h"

namespace {

using namespace installfailure;

QString text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// An error without a case of its own, None included, reads as an unreadable package, so callers
// test for None first.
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
        case ArchiveExtractor::Error::Cancelled:
            return text(kCancelled);
        default:
            return text(kUnreadablePackage);
    }
}

// Opens the package, reads its trailer and checks its archive's entries in
// place. On failure returns the reason.
QString openPackage(QFile &package, ConfigInfo *info, qint64 *zipSize, qint64 *zipOffset,
                    QString *archiveName, ArchiveExtractor::Summary *summary) {
    const QString packagePath = package.fileName();
    if (!package.open(QIODevice::ReadOnly)) {
        qDebug().noquote()
            << QStringLiteral("open Fialed %1: %2").arg(packagePath, package.errorString());
        // Missing, a folder, no permission: the user is told which.
        const FileProblem problem = readProblem(packagePath);
        // When the second look at the path finds nothing to name, the general reason is given.
        return problem.isNull() ? text(kUnreadablePackage)
                                : QStringLiteral("无法打开安装包（%1）").arg(problem.chinese);
    }
    if (!readPackageTrailer(package, info, zipSize, zipOffset)) {
        return text(kUnreadablePackage);
    }
    // Refused before the archive is looked at. The details go to the log in English; the user gets
    // the fixed reason.
    const product::NameProblem name = product::nameProblem(info->appChineseName);
    if (!name.isNull()) {
        qInfo().noquote() << "the package's product name cannot be used:" << name.english;
        return text(kUnsafeProductName);
    }
    // Every reader of the archive opens this same file again, whatever its
    // name names by then.
    *archiveName = QString::fromStdWString(
        platform::reopenableName(package.handle(), native(packagePath).toStdWString()));
    // The archive is only a part of the file, zipSize bytes from zipOffset, both taken from the
    // trailer just read. The summary filled here decides later what is planned and unpacked.
    const ArchiveExtractor::Error archiveError =
        ArchiveExtractor::checkEntries(*archiveName, summary, *zipOffset, *zipSize);
    if (archiveError != ArchiveExtractor::Error::None) {
        qDebug() << "the package's archive cannot be installed" << packagePath;
        return reasonFor(archiveError);
    }
    return QString();
}

// Runs that completed leave "done-" folders behind only when something in
// them could not be deleted then; they hold nothing anybody needs.
void removeDoneFolders(const QString &installDir) {
    const QString folder = recordFolder(installDir);
    if (platform::entryKind(systemPath(folder)) != platform::EntryKind::Directory) {
        return;
    }
    // The list gives bare names, hence the join with the folder. The "run-" folders of
    // installations do not match the pattern and stay.
    for (const QString &name :
         QDir(folder).entryList({QStringLiteral("done-*")}, QDir::Dirs | QDir::Hidden)) {
        removeOwnTree(folder + QLatin1Char('/') + name);
    }
}

}  // namespace

// Each return of false comes after a reportFailure, so the caller has nothing left to report.
bool PackageFiles::prepare(const QString &packagePath, const QString &target,
                           const QString &previousDir, InstallObserver *observer) {
    // The run's work folder holds only the lock that tells other runs this
    // one is alive; then what runs that were killed left behind goes.
    const QString tempDir = QDir::tempPath();
    if (!work.create(tempDir)) {
        qDebug() << "cannot create a folder in" << tempDir;
        reportWriteFailureCause(observer, tempDir + QStringLiteral("/orvexa_setup-XXXXXX"));
        observer->reportFailure(text(kTempWriteFailed));
        return false;
    }
    removeLeftoverWorkFolders(tempDir);
    removeLeftoversOf(target);
    // An installation over the previous one has the same folder twice and cleans it once; one that
    // moves elsewhere cleans both.
    if (!previousDir.isEmpty() && previousDir != target) {
        removeLeftoversOf(previousDir);
    }

    // The package is read and checked before anything on the system changes.
    const QString packageFailure = openArchive(packagePath, observer);
    if (!packageFailure.isEmpty()) {
        observer->reportFailure(packageFailure);
        return false;
    }
    QStringList paths = archiveSummary.folders;
    for (const ArchiveExtractor::Summary::File &file : archiveSummary.files) {
        paths << file.path;
    }
    // Folders are checked as well as files, and a single bad path refuses the whole package.
    for (const QString &path : paths) {
        if (!isSafeRelativePath(path)) {
            qInfo() << "the package writes into the installer's own folder:" << path;
            observer->reportFailure(text(kUnsafeEntry));
            return false;
        }
    }
    return true;
}

void PackageFiles::removeLeftoversOf(const QString &dir) {
    removeLeftoversBeside(dir);
    removeDoneFolders(dir);
}

// Tells whether the package could be installed, without an observer or a work folder. The file is
// closed again on return.
QString PackageFiles::check(const QString &packagePath, ConfigInfo *info) {
    QFile package(packagePath);
    ConfigInfo read;
    qint64 zipSize = 0;
    qint64 zipOffset = 0;
    QString archiveName;
    ArchiveExtractor::Summary summary;
    const QString failure =
        openPackage(package, &read, &zipSize, &zipOffset, &archiveName, &summary);
    // Filled on failure too, with what was read until then: still empty when the file could not be
    // opened. Null when the caller wants only the verdict.
    if (info) {
        *info = read;
    }
    return failure;
}

// Opens the package for the run, reads its trailer and checks its archive
// where it lies. On failure returns the reason.
QString PackageFiles::openArchive(const QString &packagePath, InstallObserver *observer) {
    qDebug().noquote() << packagePath;
    package.setFileName(packagePath);
    const QString failure =
        openPackage(package, &packageInfo, &zipSize, &zipOffset, &archiveName, &archiveSummary);
    if (!failure.isEmpty()) {
        return failure;
    }
    // Reached only once the trailer, the name and the archive have passed, so the observer never
    // hears of a package refused here.
    observer->reportPackageInfo(packageInfo);
    return QString();
}

QStringList PackageFiles::alwaysExecutable() const {
    QStringList executables{product::uninstallerFileName()};
    if (!packageInfo.appName.isEmpty()) {
        executables << packageInfo.appName;
    }
    return executables;
}

// Progress runs between from and to, so that unpacking takes only its share of the caller's strip.
QString PackageFiles::unpack(const QString &stagingDir, InstallObserver *observer, double from,
                             double to, const QSet<QString> &skipped) {
    failureCause = FailureCause();
    // Measured before anything is written: after a failure the partly unpacked files would already
    // have taken their share.
    const qint64 freeBefore = platform::freeDiskSpace(systemPath(stagingDir));
    ArchiveExtractor extractor;
    extractor.setAlwaysExecutable(alwaysExecutable());
    extractor.setSkipped(skipped, archiveSummary.entryPlaces);
    extractor.setArchiveWindow(zipOffset, zipSize);
    extractor.setCancelCheck([observer] { return observer->cancelRequested(); });
    // Reported in whole per mille steps: a few hundred reports, not one per
    // entry.
    int shown = 0;
    // The direct connection runs the lambda inside the emit, while shown, captured by reference,
    // is still alive.
    QObject::connect(
        &extractor, &ArchiveExtractor::signalUnCompressProgress, &extractor,
        [observer, from, to, &shown](int curcount, int totalcount) {
            // With 5,700 entries, from 0.05 and to 0.55, entry 1 gives 0 and reports nothing,
            // entry 6 gives 1, and entry 2,850 gives 500, reported as 0.3. The 64-bit product
            // keeps counts above about two million from overflowing.
            const int now = totalcount > 0 ? int(1000LL * curcount / totalcount) : 1000;
            if (now != shown) {
                shown = now;
                observer->reportProgress(from + (to - from) * now / 1000);
            }
        },
        Qt::DirectConnection);
    // With every file skipped nothing is written: success is told by the
    // error, not by the list.
    extractor.extractAll(archiveName, stagingDir);
    if (extractor.error() == ArchiveExtractor::Error::None) {
        return QString();
    }
    const ArchiveExtractor::Error error = extractor.error();
    // Only a full disk and a failed write leave a cause; for other errors, a cancel among them, it
    // stays empty.
    if (error == ArchiveExtractor::Error::DiskFull) {
        failureCause.path = stagingDir;
        failureCause.kind = FailureCause::Kind::DiskFull;
        failureCause.neededBytes = archiveSummary.unpackedBytes;
        failureCause.freeBytes = freeBefore;
    } else if (error == ArchiveExtractor::Error::WriteFailed) {
        const QString failed = extractor.failedEntry();
        // Without a failed entry to name, the staging folder itself is examined.
        failureCause = writeFailureCause(failed.isEmpty() ? stagingDir
                                                          : stagingDir + QLatin1Char('/') + failed);
    }
    return reasonFor(error);
}

bool PackageFiles::writeProgramImage(const QString &path) {
    // The program is what lies before the archive, less a fixed gap. Zero or less means there is
    // no program to copy.
    const qint64 imageSize = zipOffset - kImageGapSize;
    if (!package.isOpen() || imageSize <= 0 || !package.seek(0)) {
        return false;
    }
    QFile copy(path);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (qint64 left = imageSize; left > 0;) {
        // The limit keeps the last read from running on into the gap and the archive: 2.5 MiB is
        // read as 1, 1 and 0.5.
        const qint64 n = readFully(package, buffer.data(), qMin<qint64>(left, buffer.size()));
        if (n <= 0 || copy.write(buffer.constData(), n) != n) {
            // A file that ends early or a short write leaves no partial program behind.
            copy.remove();
            return false;
        }
        left -= n;
    }
    copy.close();
    // A program: readable and runnable by all the mask allows, written by its owner.
    const unsigned mask = platform::fileCreationMask();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                     QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    const std::pair<unsigned, QFile::Permission> others[] = {{040, QFile::ReadGroup},
                                                             {010, QFile::ExeGroup},
                                                             {004, QFile::ReadOther},
                                                             {001, QFile::ExeOther}};
    // A mask of 022 blocks none of these four bits and gives 0755; 027 blocks both bits for others
    // and gives 0750; 077 leaves the owner's 0700.
    for (const auto &bit : others) {
        if (!(mask & bit.first)) {
            permissions |= bit.second;
        }
    }
    // Permissions that cannot be set do not fail the copy as long as the file is there.
    return copy.setPermissions(permissions) || QFileInfo(path).isFile();
}

// Ends the use of the package file: writeProgramImage returns false from here on.
void PackageFiles::removeTemporaryFiles() {
    package.close();
}
