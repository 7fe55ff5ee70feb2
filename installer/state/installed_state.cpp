#include "installer/state/installed_state.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include "installer/state/product_paths.h"
#include "platform/registration.h"

namespace {

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

}  // namespace

QString resolvedDir(const QString &path) {
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(clean).absoluteFilePath()) : canonical;
}

void InstalledState::readEntry() {
    const platform::UninstallEntry entry =
        platform::readUninstallEntry(product::registryName().toStdWString());
    previous = PreviousInstallation{QString::fromStdWString(entry.installPath),
                                    QString::fromStdWString(entry.exeName),
                                    QString::fromStdWString(entry.displayVersion)};
    qDebug() << "exeName to" << previous.exeName;
    previousDir = previous.path.isEmpty() ? QString() : resolvedDir(previous.path);
    if (!previousDir.isEmpty()) {
        qInfo().noquote() << "previous installation: version" << previous.version << "in"
                          << native(previousDir);
    }
}

void InstalledState::readRecords() {
    QString problem;
    const RecordRead read = readRecord(target, &record, &problem);
    hasRecord = read == RecordRead::Read;
    legacy = !hasRecord && previousDir == target;
    if (read == RecordRead::Damaged) {
        qInfo().noquote() << "the record in" << native(target) << "cannot be used:" << problem;
    }
    if (legacy) {
        qInfo() << "the previous installation has no record: only the files the new package"
                   " replaces are removed";
    }
    if (movesFromElsewhere()) {
        hasPreviousRecord = readRecord(previousDir, &previousRecord, &problem) == RecordRead::Read;
        if (!hasPreviousRecord) {
            qInfo().noquote() << "the previous installation in" << native(previousDir)
                              << "has no record: it is left as it is";
        }
    }
}

QString registeredInstallDir() {
    return QString::fromStdWString(
        platform::readUninstallEntry(product::registryName().toStdWString()).installPath);
}
