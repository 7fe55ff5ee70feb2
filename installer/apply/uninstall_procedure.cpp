#include "installer/apply/uninstall_procedure.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

#include "installer/state/install_journal.h"
#include "installer/state/install_lock.h"
#include "installer/state/install_record.h"
#include "installer/state/installed_state.h"
#include "installer/state/owned_paths.h"
#include "installer/state/protected_dirs.h"
#include "platform/account.h"
#include "platform/file_stamp.h"
#include "platform/file_system.h"
#include "platform/removal_at_restart.h"

namespace {

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// Identity, size and times: a file put in another's place differs even where
// it got the other's inode number.
QString stampOf(const QString &path) {
    return QString::fromStdString(platform::stampText(platform::fileStamp(systemPath(path))));
}

InstallJournal::Step removeFileStep(const QString &root, const QString &relative, qint64 size,
                                    quint32 crc) {
    InstallJournal::Step step;
    step.kind = InstallJournal::Kind::Remove;
    step.root = root;
    step.path = root + QLatin1Char('/') + relative;
    step.size = size;
    step.crc = crc;
    return step;
}

// The installed files the user changed since: still there, but not as the
// installer placed them (another size or content, or no plain file).
QStringList changedFiles(const QString &target, const InstallRecord &record) {
    InstallRoot root(target);
    QStringList changed;
    for (const RecordedFile &file : record.files + record.pending) {
        const InstallRoot::Place place = root.inspect(file.path);
        if (place == InstallRoot::Place::Missing) {
            continue;
        }
        quint32 crc = 0;
        const QString path = target + QLatin1Char('/') + file.path;
        if (place != InstallRoot::Place::File || QFileInfo(path).size() != file.size ||
            !fileCrc32(path, &crc) || crc != file.crc) {
            changed << file.path;
        }
    }
    return changed;
}

// What is left in the folder besides the installer's own folder: the user's.
// Links are named, never followed.
QStringList leftInFolder(const QString &target) {
    QStringList left;
    QDirIterator it(target, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(target.size() + 1);
        if (relative == recordFolderName() ||
            relative.startsWith(recordFolderName() + QLatin1Char('/'))) {
            continue;
        }
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || !info.isDir()) {
            left << relative;
        }
    }
    std::sort(left.begin(), left.end());
    return left;
}

// The journal of the removal: what the record names, committed at once.
// The removals themselves check each file again (size and content) and each
// folder (empty, of the identity made).
QVector<InstallJournal::Step> removalSteps(const QString &target, const InstallRecord &record,
                                           bool unregister) {
    QVector<InstallJournal::Step> steps;
    InstallJournal::Step begin;
    begin.kind = InstallJournal::Kind::Begin;
    begin.root = target;
    begin.other = QString::fromStdWString(platform::currentAccount());
    begin.data = record.installationId.toUtf8();
    steps << begin;
    if (unregister) {
        InstallJournal::Step step;
        step.kind = InstallJournal::Kind::Unregister;
        step.data = unregistrationData(
            productOf(record), record.product.appName,
            record.allUsers ? record.registered + QStringList{allUsersItem()} : record.registered);
        steps << step;
    }
    for (const RecordedFile &file : record.files + record.pending) {
        steps << removeFileStep(target, file.path, file.size, file.crc);
    }
    QStringList folders = record.dirs;
    std::stable_sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) {
        return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
    });
    for (const QString &folder : folders) {
        InstallJournal::Step step;
        step.kind = InstallJournal::Kind::RemoveDir;
        step.root = target;
        step.path = target + QLatin1Char('/') + folder;
        step.other = record.dirIdentities.value(folder);
        steps << step;
    }
    steps << removeFileStep(target, recordFolderName() + QLatin1Char('/') + maintenanceCopyName(),
                            -1, 0);
    steps << removeFileStep(target, recordFolderName() + QStringLiteral("/record"), -1, 0);
    InstallJournal::Step commit;
    commit.kind = InstallJournal::Kind::Commit;
    steps << commit;
    return steps;
}

// The installation folder and the folders above it that the installer made,
// once the lock has let go of them: only empty ones, and the folder only
// when it is still the one made.
void removeMadeFolders(const QString &target, const InstallRecord &record, bool sameFolder) {
    if (!record.createdFolder || !sameFolder || isProtectedDir(target) ||
        platform::entryKind(systemPath(target)) != platform::EntryKind::Directory ||
        !QDir().rmdir(target)) {
        return;
    }
    qInfo().noquote() << "removed the installation folder" << native(target);
    QString above = target;
    for (int i = 0; i < record.createdParents; ++i) {
        above = QFileInfo(above).absolutePath();
        if (isProtectedDir(above) || !QDir().rmdir(above)) {
            return;
        }
    }
}

}  // namespace

QString installationOfMaintenanceCopy(const QString &programPath) {
    const QFileInfo program(programPath);
    const QString folder = QDir::cleanPath(program.absolutePath());
    if (QFileInfo(folder).fileName() != recordFolderName()) {
        return QString();
    }
    return QFileInfo(folder).absolutePath();
}

UninstallResult runUninstall(const QString &installDir, const RunningProcessQuestion &ask,
                             InstallObserver *observer) {
    UninstallResult result;
    observer->reportProgress(0.01);
    const QString target = resolvedDir(installDir);
    result.installDir = native(target);
    if (platform::entryKind(systemPath(target)) != platform::EntryKind::Directory) {
        result.outcome = UninstallResult::Outcome::NoInstallation;
        result.problem = QStringLiteral("the folder does not exist");
        return result;
    }
    InstallFolderLock folderLock;
    QString problem;
    switch (folderLock.lock(target, &problem)) {
        case InstallFolderLock::Outcome::Locked:
            break;
        case InstallFolderLock::Outcome::HeldByAnother:
            result.outcome = UninstallResult::Outcome::AnotherRun;
            return result;
        case InstallFolderLock::Outcome::Failed:
            result.problem = problem;
            return result;
    }
    // A run that did not finish comes first, an uninstall's as an install's.
    // An uninstall killed part-way is finished by it, record and all: what
    // the record said is still needed for the folders above.
    InstallRecord before;
    const bool readBefore = readRecord(target, &before, &problem) == RecordRead::Read;
    observer->reachedStep("recovery");
    const Recovery recovery = recoverInterruptedInstallation(target);
    if (recovery == Recovery::Failed) {
        result.problem = QStringLiteral("an earlier run could not be finished");
        return result;
    }
    InstallRecord record;
    RecordRead read = readRecord(target, &record, &problem);
    if (read == RecordRead::Missing && recovery == Recovery::Completed && readBefore) {
        qInfo() << "an interrupted uninstall was finished; its record is gone";
        record = before;
        read = RecordRead::Read;
    }
    if (read != RecordRead::Read) {
        result.outcome = UninstallResult::Outcome::NoInstallation;
        result.problem = read == RecordRead::Missing ? QStringLiteral("no record") : problem;
        return result;
    }
    result.product = record.product;
    qInfo().noquote() << "uninstalling" << record.product.appChineseName << "version"
                      << record.product.version << "from" << native(target);

    const RunningCopyCheck copies = checkRunningCopies({native(target)}, ask);
    if (!mayProceed(copies)) {
        result.outcome = UninstallResult::Outcome::RunningCopy;
        if (!copies.found.empty()) {
            result.runningProgram =
                native(QString::fromStdString(copies.found.front().executablePath));
        }
        return result;
    }

    // The entry, shortcuts and autorun value are this installation's only
    // while the entry names it (or none is left): a copy of the folder
    // leaves the registered installation's alone.
    const QString registered = registeredInstallDir(productOf(record));
    const bool unregister =
        registered.isEmpty() || resolvedDir(QDir::fromNativeSeparators(registered)) == target;
    if (!unregister) {
        qInfo().noquote() << "the uninstall entry names the installation in" << native(registered)
                          << "; its entry and shortcuts stay";
    }
    // A record copied or moved here with its folder does not make this the
    // folder the installer made.
    const bool sameFolder =
        record.folderIdentity.isEmpty() || record.folderIdentity == entryIdentityOf(target);
    result.keptChanged = changedFiles(target, record);

    observer->reportProgress(0.1);
    observer->reportState(QStringLiteral("卸载中..."));
    observer->reachedStep("journal");
    if (observer->cancelRequested()) {
        result.outcome = UninstallResult::Outcome::Cancelled;
        return result;
    }
    InstallJournal journal(InstallFolderLock::journalPath(target), target);
    if (!journal.write(removalSteps(target, record, unregister))) {
        journal.discard();
        result.problem = QStringLiteral("the journal cannot be written");
        return result;
    }
    observer->reachedStep("committed");
    observer->reportProgress(0.3);
    QVector<InstallJournal::Step> notRemoved;
    int kept = 0;
    const int removed = journal.complete(&kept, &notRemoved);
    observer->reachedStep("removed");
    qInfo() << "removed" << removed << "files of the installation;" << kept
            << "kept as the user changed them";
    const QString copy = maintenanceCopyPath(target);
    for (const InstallJournal::Step &step : notRemoved) {
        if (step.path != copy) {
            result.notRemoved << native(step.path);
            result.removedAtRestart = step.data == "restart" &&
                                      (result.removedAtRestart || result.notRemoved.size() == 1);
        }
    }
    result.keptOthers = leftInFolder(target);
    for (const QString &file : result.keptChanged) {
        result.keptOthers.removeAll(file);
    }
    folderLock.unlock();
    removeMadeFolders(target, record, sameFolder);
    // Where the system keeps a running program's file (Windows), the
    // maintenance copy that runs this removal is still there; it and the
    // folders that hold it go once it has ended.
    if (platform::entryKind(systemPath(copy)) == platform::EntryKind::File) {
        result.leftCopy.installDir = target;
        result.leftCopy.copyStamp = stampOf(copy);
        if (record.createdFolder && sameFolder && !isProtectedDir(target)) {
            result.leftCopy.folderIdentity = entryIdentityOf(target);
            result.leftCopy.madeParents = record.createdParents;
        }
    }
    observer->reportProgress(1.0);
    result.outcome = UninstallResult::Outcome::Removed;
    return result;
}

void removeLeftMaintenanceCopy(const LeftMaintenanceCopy &left) {
    const QString target = left.installDir;
    InstallRoot root(target);
    if (left.isEmpty() || root.inspect(recordFolderName()) != InstallRoot::Place::Directory) {
        return;
    }
    // Under the folder's lock: a run that installs into it meanwhile keeps
    // the folder and makes the copy its own.
    InstallFolderLock folderLock;
    QString problem;
    if (folderLock.lock(target, &problem) != InstallFolderLock::Outcome::Locked) {
        return;
    }
    const QString copy = maintenanceCopyPath(target);
    const QString copyName = recordFolderName() + QLatin1Char('/') + maintenanceCopyName();
    if (root.inspect(recordFolderName() + QStringLiteral("/record")) ==
            InstallRoot::Place::Missing &&
        root.inspect(copyName) == InstallRoot::Place::File && stampOf(copy) == left.copyStamp &&
        removeFileBelow(target, copyName)) {
        qInfo().noquote() << "removed the maintenance copy" << native(copy);
    }
    folderLock.unlock();
    if (left.folderIdentity.isEmpty() || isProtectedDir(target) ||
        entryIdentityOf(target) != left.folderIdentity || !QDir().rmdir(target)) {
        return;
    }
    QString above = target;
    for (int i = 0; i < left.madeParents; ++i) {
        above = QFileInfo(above).absolutePath();
        if (isProtectedDir(above) || !QDir().rmdir(above)) {
            return;
        }
    }
}

void removeLeftMaintenanceCopyAtRestart(UninstallResult *result) {
    const LeftMaintenanceCopy &left = result->leftCopy;
    if (left.isEmpty()) {
        return;
    }
    const QString copy = maintenanceCopyPath(left.installDir);
    const bool scheduled = platform::removeAtRestart(systemPath(copy));
    result->removedAtRestart =
        scheduled && (result->removedAtRestart || result->notRemoved.isEmpty());
    result->notRemoved << native(copy);
    if (scheduled) {
        // After the file, each folder goes then only when empty.
        platform::removeAtRestart(systemPath(recordFolder(left.installDir)));
        if (!left.folderIdentity.isEmpty()) {
            platform::removeAtRestart(systemPath(left.installDir));
        }
    }
}
