/*
 * Gathers what is known of the product's previous installation: its uninstall entry and the
 * records in the target folder and in the previous one. readEntry must come before readRecords,
 * which compares target with the previousDir it sets. A record that was read passes through
 * disownFoldersNotMade, so that folders the installer is known not to have made are no longer
 * listed as its own.
 */
#include "installer/state/installed_state.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include "installer/state/owned_paths.h"
#include "platform/registration.h"

namespace {

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// What a record says the installer made holds only where the folders are
// the ones it made: a record copied or moved with its folder (cp -a) names
// folders the installer never made.
void disownFoldersNotMade(const QString &dir, InstallRecord *record) {
    // An empty identity, as in records of older installers, skips this check and leaves the
    // decision to the folder-by-folder one below. On a mismatch the files stay listed; the folders
    // and the installation's id go.
    if (!record->folderIdentity.isEmpty() && record->folderIdentity != entryIdentityOf(dir)) {
        qInfo().noquote() << "the record in" << native(dir)
                          << "was written in another folder (a copy): the folders it names are"
                             " not the installer's";
        record->createdFolder = false;
        record->createdParents = 0;
        record->installationId.clear();
        record->folderIdentity.clear();
        record->dirs.clear();
        record->dirIdentities.clear();
        return;
    }
    QStringList made;
    for (const QString &folder : record->dirs) {
        const QString identity = record->dirIdentities.value(folder);
        // A folder without a recorded identity is kept, as there is nothing to compare; one
        // replaced by another folder of the same name is dropped together with its identity.
        if (identity.isEmpty() || identity == entryIdentityOf(dir + QLatin1Char('/') + folder)) {
            made << folder;
        } else {
            record->dirIdentities.remove(folder);
        }
    }
    record->dirs = made;
}

}  // namespace

QString resolvedDir(const QString &path) {
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist yet; the absolute path then
    // stands in, with links left unresolved.
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(clean).absoluteFilePath()) : canonical;
}

void InstalledState::readEntry(const QString &name) {
    productName = name;
    const std::wstring key = name.toStdWString();
    const platform::UninstallEntry entry = platform::readUninstallEntry(key);
    previous = PreviousInstallation{
        QString::fromStdWString(entry.installPath), QString::fromStdWString(entry.exeName),
        QString::fromStdWString(entry.displayVersion), QString::fromStdWString(entry.publisher),
        platform::hasUninstallEntry(key)};
    qDebug() << "exeName to" << previous.exeName;
    // An entry without a path keeps previousDir empty, and no previous installation is logged.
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
    if (hasRecord) {
        disownFoldersNotMade(target, &record);
    }
    // True for a damaged record as well as a missing one, as long as the uninstall entry names
    // this same folder.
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
        if (hasPreviousRecord) {
            disownFoldersNotMade(previousDir, &previousRecord);
        }
        if (!hasPreviousRecord) {
            qInfo().noquote() << "the previous installation in" << native(previousDir)
                              << "has no record: it is left as it is";
        }
    }
}

// The path as the entry has it, neither cleaned nor resolved as previousDir is.
QString registeredInstallDir(const QString &productName) {
    return QString::fromStdWString(
        platform::readUninstallEntry(productName.toStdWString()).installPath);
}
