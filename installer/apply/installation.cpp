#include "installer/apply/installation.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include "installer/apply/failure_cause.h"
#include "installer/apply/file_placement.h"
#include "installer/state/install_lock.h"
#include "installer/state/install_record.h"
#include "installer/state/owned_paths.h"
#include "installer/state/product_paths.h"
#include "platform/account.h"
#include "platform/file_stamp.h"
#include "platform/file_system.h"
#include "platform/flush_to_disk.h"
#include "platform/install_scope.h"
#include "platform/programs_using.h"
#include "platform/shell.h"

namespace {

using namespace installfailure;

constexpr qint64 kPauseMilliseconds = 500;

// Where each step's share of the progress strip ends. On a 5,700-file
// product unpacking took about half of an 8 s run and placing the files
// (moves, flushes) with the registration most of the other half; the record,
// the commit and the removals after it are short. 1.0 comes only when
// everything is done.
constexpr double kBegun = 0.05;
constexpr double kUnpacked = 0.55;
constexpr double kPlaced = 0.88;
constexpr double kRegistered = 0.94;
constexpr double kCommitted = 0.99;

QString text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// Gives the processes ended by the running-instance check time to go away.
void pause(qint64 milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(int(milliseconds), &loop, &QEventLoop::quit);
    loop.exec();
}

QString newRunName() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = QStringLiteral("run-");
    for (int i = 0; i < 6; ++i) {
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
    }
    return name;
}

}  // namespace

Installation::Installation(const InstalledState &installed, const InstallPlan &plan,
                           PackageFiles &package, const RegistrationChoices &choices,
                           const ConfigInfo &fileConfigInfo, InstallObserver *observer)
    : installed(installed),
      plan(plan),
      package(package),
      target(installed.target),
      choices(choices),
      fileConfigInfo(fileConfigInfo),
      observer(observer),
      journal(InstallFolderLock::journalPath(installed.target), installed.target),
      installationId(installed.hasRecord && !installed.record.installationId.isEmpty()
                         ? installed.record.installationId
                         : QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

bool Installation::apply() {
    if (!begin() || !unpackIntoStaging() || !placeFiles() || !registerIt() || !writeRecord() ||
        !commit()) {
        return false;
    }
    finish();
    observer->reportProgress(1.0);
    return true;
}

// Until the commit the user may still cancel: what was done is undone.
bool Installation::cancelled() {
    if (!observer->cancelRequested()) {
        return false;
    }
    qInfo() << "the installation was cancelled";
    fail(kCancelled);
    return true;
}

void Installation::fail(const QString &reason) {
    if (!journal.steps().isEmpty()) {
        qDebug() << "undoing what this installation changed";
        if (!journal.rollBack()) {
            qInfo() << "some of it could not be put back; the next run will try again";
        }
    }
    observer->reportFailure(reason);
}

void Installation::fail(const char *reason) {
    fail(text(reason));
}

bool Installation::begin() {
    observer->reachedStep("journal");
    if (cancelled()) {
        return false;
    }
    if (platform::entryKind(systemPath(journal.fileName())) != platform::EntryKind::Missing) {
        qInfo().noquote() << "an earlier installation's journal is still there:"
                          << native(journal.fileName());
        observer->reportFailure(text(kEarlierRunStuck));
        return false;
    }
    QVector<InstallJournal::Step> steps;
    InstallJournal::Step first;
    first.kind = InstallJournal::Kind::Begin;
    first.root = target;
    first.path = installed.movesFromElsewhere() ? installed.previousDir : QString();
    first.other = QString::fromStdWString(platform::currentAccount());
    first.data = installationId.toUtf8();
    steps << first;
    // The folder and the record folder exist: the folder's lock is in them.
    // Those made for it go again when the installation is undone.
    const QStringList missing = installed.madeFolders + missingFolders(target);
    const QString existing = missing.isEmpty() ? target : QFileInfo(missing.first()).absolutePath();
    if (platform::entryKind(systemPath(existing)) != platform::EntryKind::Directory) {
        qInfo().noquote() << "the installation folder cannot be made:" << native(target);
        reportWriteFailureCause(observer, target);
        observer->reportFailure(text(kTargetNotWritable));
        return false;
    }
    madeAbove = missing;
    QStringList made = madeAbove;
    const QString records = recordFolder(target);
    const platform::EntryKind recordsKind = platform::entryKind(systemPath(records));
    if (recordsKind != platform::EntryKind::Missing &&
        (recordsKind != platform::EntryKind::Directory ||
         platform::fileSystemOf(systemPath(records)) !=
             platform::fileSystemOf(systemPath(target)))) {
        qInfo().noquote() << native(records) << "is not the installer's own folder";
        observer->reportFailure(text(kFolderConflict));
        return false;
    }
    if (recordsKind == platform::EntryKind::Missing) {
        made << records;
    }
    const QStringList madeForLock = installed.madeFolders;
    for (const QString &dir : made) {
        InstallJournal::Step step;
        step.kind = InstallJournal::Kind::MakeDir;
        step.path = dir;
        steps << step;
    }
    runFolder = records + QLatin1Char('/') + newRunName();
    InstallJournal::Step run;
    run.kind = InstallJournal::Kind::RunFolder;
    run.path = runFolder;
    steps << run;
    // These steps make only the installer's own folders, and the package's
    // copies written just before would make a flush now cost tens of
    // milliseconds: they reach the disk with the placement's steps, after
    // the unpacked files have been flushed.
    if (!journal.write(steps, InstallJournal::Flush::WithNextWrite)) {
        reportWriteFailureCause(observer, journal.fileName());
        observer->reportFailure(text(kTargetNotWritable));
        return false;
    }
    for (const QString &dir : made) {
        if (!madeForLock.contains(dir) && !QDir().mkdir(dir)) {
            qInfo().noquote() << "cannot make the folder" << native(dir) << ":"
                              << qt_error_string();
            reportWriteFailureCause(observer, dir);
            fail(kTargetNotWritable);
            return false;
        }
    }
    if (!QDir().mkdir(runFolder) || !QDir().mkdir(runFolder + QStringLiteral("/staging")) ||
        !QDir().mkdir(runFolder + QStringLiteral("/aside"))) {
        qInfo().noquote() << "cannot make the folder" << native(runFolder) << ":"
                          << qt_error_string();
        reportWriteFailureCause(observer, runFolder);
        fail(kTargetNotWritable);
        return false;
    }
    return true;
}

bool Installation::unpackIntoStaging() {
    observer->reportProgress(kBegun);
    observer->reportState(QStringLiteral("解包中..."));
    const QString staging = runFolder + QStringLiteral("/staging");
    // Files already in place as the package has them are not unpacked, nor
    // are folders the placement does not make (only those take their modes
    // from the staging folder).
    QSet<QString> skipped;
    for (const RecordedFile &file : plan.placement.unchanged) {
        skipped.insert(file.path);
    }
    const QSet<QString> made(plan.placement.makeFolders.begin(), plan.placement.makeFolders.end());
    for (const QString &folder : package.summary().folders) {
        if (!made.contains(folder)) {
            skipped.insert(folder);
        }
    }
    const QString unpackFailure = package.unpack(staging, observer, kBegun, kUnpacked, skipped);
    if (!unpackFailure.isEmpty()) {
        if (unpackFailure != text(kCancelled)) {
            observer->reportFailureCause(package.unpackFailureCause());
        }
        fail(unpackFailure);
        return false;
    }
    qDebug() << "unpacked into" << staging;
    // Everything written must be on the disk before the moves that make it
    // the installation: a power loss later must not find it empty. The flush
    // runs within the pause that gives ended processes time to let go of
    // their files.
    QElapsedTimer waited;
    waited.start();
    // The installation keeps the installer program, for its removal.
    maintenanceDraft = runFolder + QStringLiteral("/maintenance");
    if (!package.writeProgramImage(maintenanceDraft)) {
        qInfo() << "the package holds no installer program to keep for the uninstall";
        QFile::remove(maintenanceDraft);
        maintenanceDraft.clear();
    }
    // Gone before the flush, so that it does not write them to the disk.
    package.removeTemporaryFiles();
    if (!platform::flushToDisk(systemPath(runFolder))) {
        qDebug() << "cannot write" << runFolder << "to the disk";
        reportWriteFailureCause(observer, staging);
        fail(kTargetNotWritable);
        return false;
    }
    pause(qMax<qint64>(0, kPauseMilliseconds - waited.elapsed()));
    return true;
}

bool Installation::placeFiles() {
    observer->reachedStep("placement");
    if (cancelled()) {
        return false;
    }
    observer->reportProgress(kUnpacked);
    observer->reportState(QStringLiteral("安装程序中..."));
    const int toPlace = plan.placement.place.size();
    int placed = 0;
    int shown = 0;
    const auto beforeEach = [&](const char *step) { observer->reachedStep(step); };
    const auto placedFiles = [&](int files) {
        placed += files;
        // Whole per mille steps: a few hundred reports, not one per file.
        const int now = toPlace > 0 ? int(1000LL * placed / toPlace) : 1000;
        if (now != shown) {
            shown = now;
            observer->reportProgress(kUnpacked + (kPlaced - kUnpacked) * now / 1000);
        }
    };
    QString inUse;
    if (!carryOutPlacement(plan.placement, target, runFolder + QStringLiteral("/staging"),
                           runFolder + QStringLiteral("/aside"), &journal, beforeEach, &inUse,
                           placedFiles)) {
        if (!inUse.isEmpty()) {
            FailureCause cause;
            cause.path = inUse;
            cause.kind = FailureCause::Kind::InUse;
            for (const std::wstring &program : platform::programsUsing(systemPath(inUse))) {
                cause.programs << QString::fromStdWString(program);
            }
            qInfo().noquote() << native(inUse) << "is in use by"
                              << (cause.programs.isEmpty() ? QStringLiteral("another program")
                                                           : cause.programs.join(", "));
            observer->reportFailureCause(cause);
            fail(kFileInUse);
            return false;
        }
        reportWriteFailureCause(observer, target);
        fail(kTargetNotWritable);
        return false;
    }
    qInfo().noquote() << "placed" << plan.placement.place.size() << "files in" << native(target)
                      << "(" << plan.placement.setAside.size() << "of the previous installation"
                      << "replaced," << plan.placement.unchanged.size() << "unchanged left as"
                      << "they were)";
    return true;
}

bool Installation::registerIt() {
    observer->reachedStep("register");
    if (cancelled()) {
        return false;
    }
    observer->reportProgress(kPlaced);
    observer->reportState(QStringLiteral("注册程序中..."));
    const QString &previousExe = installed.previous.exeName;
    QStringList exeNames{package.info().appName};
    if (!previousExe.isEmpty() && previousExe != package.info().appName) {
        exeNames << previousExe;
    }
    QByteArray snapshot;
    const QString &productName = package.info().appChineseName;
    if (!snapshotRegistration(productName, exeNames, runFolder + QStringLiteral("/backup"),
                              &snapshot) ||
        !platform::flushToDisk(systemPath(runFolder))) {
        fail(kTargetNotWritable);
        return false;
    }
    InstallJournal::Step step;
    step.kind = InstallJournal::Kind::Registration;
    step.data = snapshot;
    if (!journal.write({step})) {
        fail(kTargetNotWritable);
        return false;
    }
    // The previous shortcuts give way to the new ones; the uninstall entry
    // is replaced by the new one in one step.
    removeProductShortcuts(productName, previousExe);
    observer->reachedStep("shortcuts-removed");
    UninstallPrograms uninstallers;
    uninstallers.productUninstaller = false;
    for (const ArchiveExtractor::Summary::File &file : package.summary().files) {
        uninstallers.productUninstaller |= file.path == product::uninstallerFileName();
    }
    if (!maintenanceDraft.isEmpty()) {
        uninstallers.maintenanceCopy = native(maintenanceCopyPath(target));
    }
    registration = registerProduct(native(target), package.info(), fileConfigInfo, choices,
                                   package.summary().unpackedBytes, uninstallers);
    observer->reachedStep("registered");
    if (!registration.entryWritten) {
        fail(kEntryNotWritten);
        return false;
    }
    return true;
}

bool Installation::writeRecord() {
    observer->reachedStep("record");
    if (cancelled()) {
        return false;
    }
    observer->reportProgress(kRegistered);
    observer->reportState(QStringLiteral("写入安装记录..."));
    InstallRecord record;
    record.product = package.info();
    record.choices = choices;
    record.allUsers = platform::installScope() == platform::InstallScope::AllUsers;
    const bool hasOldRecord = installed.hasRecord;
    const InstallRecord &oldRecord = installed.record;
    const PlacementPlan &placement = plan.placement;
    record.createdFolder = !madeAbove.isEmpty() || (hasOldRecord && oldRecord.createdFolder);
    record.createdParents =
        madeAbove.isEmpty() ? (hasOldRecord ? oldRecord.createdParents : 0) : madeAbove.size() - 1;
    record.installationId = installationId;
    record.folderIdentity = entryIdentityOf(target);
    record.dirs = placement.ownedFolders;
    for (const QString &dir : record.dirs) {
        record.dirIdentities.insert(dir, entryIdentityOf(target + QLatin1Char('/') + dir));
    }
    QSet<QString> left;
    for (const QString &path : placement.belowMounts) {
        left.insert(path);
    }
    // In the package's order, placed and unchanged alike: the record is the
    // one a fresh installation writes.
    QSet<QString> present;
    for (const RecordedFile &file : placement.place + placement.unchanged) {
        if (!left.contains(file.path)) {
            present.insert(file.path);
        }
    }
    for (const ArchiveExtractor::Summary::File &file : package.summary().files) {
        if (present.contains(file.path)) {
            record.files << RecordedFile{file.path, file.size, file.crc};
            // Taken before the record is written: the record's own time
            // tells a stamp too close to it to be trusted. An unchanged
            // file's stamp is the plan's.
            const QString planned = placement.unchangedStamps.value(file.path);
            if (!planned.isEmpty()) {
                record.stamps.insert(file.path, planned);
                continue;
            }
            const platform::FileStamp stamp =
                platform::fileStamp(systemPath(target + QLatin1Char('/') + file.path));
            if (stamp.valid() && stamp.size == file.size) {
                record.stamps.insert(file.path, QString::fromStdString(platform::stampText(stamp)));
            }
        }
    }
    record.registered = registration.written;
    // The menu cache an earlier installation brought into being is still
    // this product's while it has menu entries: its uninstall removes it.
    if (choices.startMenu) {
        QStringList earlier;
        if (installed.hasRecord) {
            earlier << installed.record.registered;
        }
        if (installed.hasPreviousRecord) {
            earlier << installed.previousRecord.registered;
        }
        for (const QString &item : earlier) {
            if (item.startsWith(QLatin1String("cache ")) && !record.registered.contains(item)) {
                record.registered << item;
            }
        }
    }

    const QString draft = runFolder + QStringLiteral("/record.new");
    const QByteArray bytes = recordText(record);
    if (!platform::replaceFileDurably(systemPath(draft), bytes.toStdString())) {
        qInfo() << "the record cannot be written";
        fail(kEntryNotWritten);
        return false;
    }
    // The maintenance copy first: a record names an installation whose
    // copy is in place.
    if (!maintenanceDraft.isEmpty() &&
        !placeOwnFile(maintenanceDraft, maintenanceCopyPath(target), maintenanceCopyName())) {
        fail(kEntryNotWritten);
        return false;
    }
    const QString path = recordPath(target);
    if (!placeOwnFile(draft, path, QStringLiteral("record"))) {
        fail(kEntryNotWritten);
        return false;
    }
    qInfo().noquote() << "record written:" << native(path) << "(" << record.files.size() << "files,"
                      << record.dirs.size() << "folders)";
    return true;
}

// Moves a file of the installer's own from the run's folder to path in the
// record folder, the one there set aside first; journaled, so that a
// failure puts the earlier one back.
bool Installation::placeOwnFile(const QString &draft, const QString &path, const QString &name) {
    QVector<InstallJournal::Step> steps;
    const bool replacing = platform::entryKind(systemPath(path)) != platform::EntryKind::Missing;
    const QString aside =
        runFolder + QStringLiteral("/aside/") + recordFolderName() + QLatin1Char('/') + name;
    if (replacing) {
        InstallJournal::Step step;
        step.kind = InstallJournal::Kind::SetAside;
        step.root = target;
        step.path = path;
        step.other = aside;
        steps << step;
    }
    InstallJournal::Step place;
    place.kind = InstallJournal::Kind::Place;
    place.root = target;
    place.path = path;
    place.other = draft;
    place.size = QFileInfo(draft).size();
    steps << place;
    if (!journal.write(steps)) {
        return false;
    }
    if (replacing) {
        QDir().mkpath(QFileInfo(aside).absolutePath());
        if (platform::moveWithoutReplacing(systemPath(path), systemPath(aside)) !=
            platform::Move::Moved) {
            return false;
        }
    }
    return platform::moveWithoutReplacing(systemPath(draft), systemPath(path)) ==
           platform::Move::Moved;
}

// The folders that files were moved into or out of.
bool Installation::flushMovedFolders() const {
    QSet<QString> folders{target, recordFolder(target)};
    for (const QString &path : plan.placement.setAside) {
        folders.insert(QFileInfo(target + QLatin1Char('/') + path).absolutePath());
    }
    for (const RecordedFile &file : plan.placement.place) {
        folders.insert(QFileInfo(target + QLatin1Char('/') + file.path).absolutePath());
    }
    for (const QString &folder : plan.placement.makeFolders) {
        folders.insert(QFileInfo(target + QLatin1Char('/') + folder).absolutePath());
    }
    std::vector<std::wstring> paths;
    for (const QString &folder : folders) {
        paths.push_back(systemPath(folder));
    }
    if (!platform::flushFolders(paths)) {
        qInfo().noquote() << "cannot write the folders of" << native(target) << "to the disk";
        return false;
    }
    return true;
}

bool Installation::commit() {
    observer->reachedStep("commit");
    // The last moment to cancel: after the commit the installation completes.
    if (cancelled()) {
        return false;
    }
    QVector<InstallJournal::Step> steps = plan.removals;
    InstallJournal::Step done;
    done.kind = InstallJournal::Kind::Commit;
    steps << done;
    // The moves must be on the disk before the journal says they happened.
    if (!flushMovedFolders() || !journal.write(steps)) {
        fail(kTargetNotWritable);
        return false;
    }
    return true;
}

void Installation::finish() {
    observer->reachedStep("finish");
    observer->reportProgress(kCommitted);
    int kept = 0;
    QVector<InstallJournal::Step> notRemoved;
    const int removed = journal.complete(&kept, &notRemoved);
    platform::menuEntriesChanged();
    if (removed + kept > 0) {
        qInfo() << "removed" << removed
                << "files of the previous installation that the new one has not;" << kept << "kept";
    }
    const PlacementPlan &placement = plan.placement;
    if (!placement.keep.isEmpty()) {
        const QString folder = native(target + QLatin1Char('/') + placement.keptFolder);
        qInfo().noquote() << "kept" << placement.keep.size() << "files of the user's in" << folder
                          << ":" << placement.keep.join(QStringLiteral(", "));
        observer->reportKeptFiles(folder, placement.keep);
    }
    if (!notRemoved.isEmpty()) {
        QStringList paths;
        bool atRestart = true;
        for (const InstallJournal::Step &step : notRemoved) {
            paths << native(step.path);
            atRestart = atRestart && step.data == "restart";
        }
        qInfo().noquote() << paths.size() << "files of the previous installation could not be"
                          << "removed; later runs try again:" << paths.join(QStringLiteral(", "));
        observer->reportNotRemoved(paths, atRestart);
    }
    qInfo().noquote() << "installed in" << native(target);
}
