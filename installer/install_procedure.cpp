#include "installer/install_procedure.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryFile>
#include <QTimer>

#include "installer/archive_extractor.h"
#include "installer/package_reader.h"
#include "installer/product_paths.h"
#include "installer/registration.h"
#include "installer/remove_dir.h"
#include "platform/registration.h"
#include "platform/shell.h"

namespace {

const char *const kUnreadablePackage = "安装包已损坏，无法读取";
const char *const kTempWriteFailed = "无法写入临时文件";
const char *const kUnsafeEntry = "安装包含有不安全的文件路径";
const char *const kUnpackFailed = "文件解压失败";

// Removes what the previous installation registered, as recorded in its
// uninstall entry, and its directory.
void removePreviousInstallation() {
    const std::wstring registryName = product::registryName().toStdWString();
    const platform::UninstallEntry previous = platform::readUninstallEntry(registryName);
    const QString previousPath = QString::fromStdWString(previous.installPath);
    const QString previousExe = QString::fromStdWString(previous.exeName);
    qDebug() << "exeName to" << previousExe;
    platform::clearUninstallEntry(registryName);
    removeProductShortcuts(previousExe);
    if (!previousPath.isEmpty()) {
        removeDir(previousPath);
    }
}

// Gives the processes ended by the running-instance check time to go away.
void pause(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// A name for the copy of the package: reserved in the temporary folder, then
// given back so the copy can be made under it.
QString reserveCopyPath(const QString &ownPath) {
    QTemporaryFile reserve;
    if (!reserve.open()) {
        qDebug().noquote()
            << QStringLiteral("open Fialed %1: %2").arg(ownPath, reserve.errorString());
    }
    const QString path = reserve.fileName();
    reserve.close();
    reserve.remove();
    return path;
}

// Writes the archive, held in memory as a whole, to its file with one call.
// The copy's range is mapped into memory where possible, which spares
// reading it into a fresh buffer first; otherwise it is read. The trailer
// reader has checked that the range lies inside the file.
enum class ArchiveOut { Written, Unreadable, NotWritten };
ArchiveOut writeArchive(QFile &copy, qint64 zipOffset, qint64 zipSize, QFile &archive) {
    uchar *mapped = zipSize > 0 ? copy.map(zipOffset, zipSize) : nullptr;
    QByteArray bytes;
    if (!mapped) {
        bool ok = false;
        bytes = readBytes(copy, zipSize, &ok);
        if (!ok) {
            return ArchiveOut::Unreadable;
        }
    }
    const char *data = mapped ? reinterpret_cast<const char *>(mapped) : bytes.constData();
    const bool written = archive.write(data, zipSize) == zipSize && archive.flush();
    if (mapped) {
        copy.unmap(mapped);
    }
    if (!written) {
        qDebug() << "cannot write" << archive.fileName() << archive.errorString();
        return ArchiveOut::NotWritten;
    }
    return ArchiveOut::Written;
}

QString reasonFor(ArchiveExtractor::Error error) {
    switch (error) {
        case ArchiveExtractor::Error::UnsafeEntry:
            return QString::fromUtf8(kUnsafeEntry);
        case ArchiveExtractor::Error::EntryFailed:
            return QString::fromUtf8(kUnpackFailed);
        default:
            return QString::fromUtf8(kUnreadablePackage);
    }
}

}  // namespace

void runInstall(const QString &installDir, const QString &packagePath, InstallObserver *observer) {
    observer->reportProgress(0.1);

    // The package is read and checked before anything on the system changes.
    qDebug().noquote() << packagePath;
    const QString copyPath = reserveCopyPath(packagePath);
    qDebug() << "start copy to" << copyPath;
    QFile own(packagePath);
    if (copyPath.isEmpty() || !own.copy(copyPath)) {
        qDebug().noquote() << QStringLiteral("Cannot copy %1 to %2: %3")
                                  .arg(own.fileName(), copyPath, own.errorString());
        observer->reportFailure(QString::fromUtf8(kUnreadablePackage));
        return;
    }
    QFile copy(copyPath);
    struct RemoveCopy {
        QFile &file;
        ~RemoveCopy() {
            file.close();
            file.remove();
        }
    } removeCopy{copy};

    ConfigInfo info;
    qint64 zipSize = 0;
    qint64 zipOffset = 0;
    if (!openForReading(copy) || !readPackageTrailer(copy, &info, &zipSize, &zipOffset)) {
        observer->reportFailure(QString::fromUtf8(kUnreadablePackage));
        return;
    }
    observer->reportPackageInfo(info);

    QTemporaryFile archive(QDir::tempPath() + QStringLiteral("/unCompressData.zip"));
    if (!openForWriting(archive)) {
        observer->reportFailure(QString::fromUtf8(kTempWriteFailed));
        return;
    }
    observer->reportProgress(0.3);
    observer->reportState(QStringLiteral("解包中..."));
    switch (writeArchive(copy, zipOffset, zipSize, archive)) {
        case ArchiveOut::Written:
            break;
        case ArchiveOut::Unreadable:
            observer->reportFailure(QString::fromUtf8(kUnreadablePackage));
            return;
        case ArchiveOut::NotWritten:
            observer->reportFailure(QString::fromUtf8(kTempWriteFailed));
            return;
    }
    archive.close();
    // Entries that would land outside the directory are refused here too,
    // while the previous installation is still in place.
    const ArchiveExtractor::Error archiveError = ArchiveExtractor::checkEntries(archive.fileName());
    if (archiveError != ArchiveExtractor::Error::None) {
        qDebug() << "the package's archive cannot be installed" << archive.fileName();
        observer->reportFailure(reasonFor(archiveError));
        return;
    }

    removePreviousInstallation();
    pause(500);

    qDebug() << "install path = " << installDir;
    observer->reportProgress(0.6);
    observer->reportState(QStringLiteral("安装程序中..."));
    ArchiveExtractor extractor;
    QObject::connect(
        &extractor, &ArchiveExtractor::signalUnCompressProgress, &extractor,
        [observer](int curcount, int totalcount) {
            // The last step is exactly 1.0, whatever the rounding.
            observer->reportProgress(curcount == totalcount ? 1.0
                                                            : 0.6 + curcount * 0.4 / totalcount);
        },
        Qt::DirectConnection);
    if (extractor.extractAll(archive.fileName(), QDir::fromNativeSeparators(installDir))
            .isEmpty()) {
        observer->reportFailure(reasonFor(extractor.error()));
    }
}
