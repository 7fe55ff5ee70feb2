/*
 * Installs a package as a chain of steps that can be undone. runInstall() builds one Installation,
 * whose run() recovers an interrupted run, checks the package and the target, plans, opens a
 * journal, unpacks into a staging folder, moves the files into place, registers the product,
 * writes the record and commits. Each step relies on members filled by the earlier ones and
 * returns false once it has reported a failure, which ends the chain. Failures before the journal
 * is written are only reported; later ones go through fail(), which rolls the journal back first.
 */
#include "installer/install_procedure.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>

#include "installer/archive_extractor.h"
#include "installer/file_placement.h"
#include "installer/file_problem.h"
#include "installer/install_journal.h"
#include "installer/install_lock.h"
#include "installer/install_record.h"
#include "installer/install_target.h"
#include "installer/owned_paths.h"
#include "installer/package_reader.h"
#include "installer/product_paths.h"
#include "installer/work_folder.h"
#include "platform/disk_space.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/flush_to_disk.h"
#include "platform/registration.h"
#include "platform/shell.h"

namespace installfailure {
// These reasons are shown to the user, while the log lines beside them carry the technical detail.
// They are UTF-8 bytes and have to pass through text() to become a QString.
const char *const kUnreadablePackage = "安装包已损坏，无法读取";
const char *const kTempWriteFailed = "无法写入临时文件";
const char *const kUnsafeEntry = "安装包含有不安全的文件路径";
const char *const kUnpackFailed = "文件解压失败";
const char *const kTargetNotWritable = "无法写入安装目录";
const char *const kDiskFull = "磁盘空间不足";
const char *const kRefusedTarget = "不能安装到系统文件夹、用户文件夹或磁盘根目录";
const char *const kFolderConflict = "安装目录中已有不属于本程序的同名文件";
const char *const kEntryNotWritten = "无法写入卸载信息";
const char *const kEarlierRunStuck = "上次中断的安装无法还原";
}  // namespace installfailure

namespace {

using namespace installfailure;

// The least time between the end of unpacking and the first move of a file; time spent deleting
// and flushing counts towards it.
constexpr qint64 kPauseMilliseconds = 500;
// Room for the file system's own bookkeeping: every file takes whole blocks.
constexpr qint64 kBlockSlack = 4096;

QString text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// What the uninstall entry says about the previous installation.
struct PreviousInstallation {
    QString path;
    QString exeName;
    QString version;
};

// Must run before registerIt(), which replaces this entry. An empty path is taken as no previous
// installation.
PreviousInstallation readPreviousInstallation() {
    const platform::UninstallEntry previous =
        platform::readUninstallEntry(product::registryName().toStdWString());
    PreviousInstallation result{QString::fromStdWString(previous.installPath),
                                QString::fromStdWString(previous.exeName),
                                QString::fromStdWString(previous.displayVersion)};
    qDebug() << "exeName to" << result.exeName;
    return result;
}

// A directory path with links resolved where it exists, "/" separators.
QString resolvedDir(const QString &path) {
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so a new folder falls back to
    // its cleaned absolute path. Previous and new folder are compared as strings, which works only
    // because both go through here.
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(clean).absoluteFilePath()) : canonical;
}

// Gives the processes ended by the running-instance check time to go away.
void pause(qint64 milliseconds) {
    // A local event loop rather than a sleep: events of this thread, such as repaints, are still
    // delivered while it waits.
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
        // Errors without a text of their own are put down to the package.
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

// Only a failed read is blamed on the package; other failures are blamed on the temporary folder
// being written to.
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
        // Missing, a folder, no permission: the user is told which.
        const FileProblem problem = readProblem(packagePath);
        return problem.isNull() ? text(kUnreadablePackage)
                                : QStringLiteral("无法打开安装包（%1）").arg(problem.chinese);
    }
    // The open only proved that the file can be read. The system opens it again by its path for
    // the copy.
    own.close();
    files.copyPath = workDir + QLatin1Char('/') + QFileInfo(packagePath).fileName();
    qDebug() << "start copy to" << files.copyPath;
    // Offset 0 and length -1 take the whole file. The paths go in with native separators, as the
    // system makes the copy.
    const platform::FileCopy copied = platform::copyFilePart(
        native(packagePath).toStdWString(), 0, -1, native(files.copyPath).toStdWString());
    if (copied != platform::FileCopy::Copied) {
        qDebug().noquote()
            << QStringLiteral("Cannot copy %1 to %2").arg(packagePath, files.copyPath);
        return reasonFor(copied);
    }
    // The trailer is read from the copy, and the archive is cut from that same copy below, so
    // zipOffset and zipSize belong to the very bytes they are applied to.
    QFile copy(files.copyPath);
    ConfigInfo info;
    qint64 zipSize = 0;
    qint64 zipOffset = 0;
    if (!openForReading(copy) || !readPackageTrailer(copy, &info, &zipSize, &zipOffset)) {
        return text(kUnreadablePackage);
    }
    copy.close();
    // The observer passed in by prepare() is the tap, which keeps info. Unpacking, registering and
    // the record all read it from there, so this has to happen before them.
    observer->reportPackageInfo(info);

    // The temporary file only reserves a unique name; the system writes it.
    files.archive.setFileTemplate(workDir + QStringLiteral("/unCompressData.zip"));
    if (!openForWriting(files.archive)) {
        return text(kTempWriteFailed);
    }
    // Closing keeps both the file and its name; QTemporaryFile deletes the file when it is removed
    // or destroyed.
    files.archive.close();
    observer->reportProgress(0.3);
    observer->reportState(QStringLiteral("解包中..."));
    const platform::FileCopy written =
        platform::copyFilePart(native(files.copyPath).toStdWString(), zipOffset, zipSize,
                               native(files.archive.fileName()).toStdWString());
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
    // The uninstaller and the main program are marked executable whatever the archive says of
    // them. An empty program name is left out, as it names no file.
    QStringList executables{product::uninstallerFileName()};
    if (!info.appName.isEmpty()) {
        executables << info.appName;
    }
    extractor.setAlwaysExecutable(executables);
    // Unpacking fills the last part of the bar, from 0.6 to 1.0: entry 50 of 200 gives 0.6 + 50 *
    // 0.4 / 200 = 0.7. The product with 0.4 comes first, so no integer division cuts it to zero.
    // The direct connection reports during extractAll() instead of waiting for an event loop.
    QObject::connect(
        &extractor, &ArchiveExtractor::signalUnCompressProgress, &extractor,
        [observer](int curcount, int totalcount) {
            // The last step is exactly 1.0, whatever the rounding.
            observer->reportProgress(curcount == totalcount ? 1.0
                                                            : 0.6 + curcount * 0.4 / totalcount);
        },
        Qt::DirectConnection);
    // An empty result stands for failure; the cause is then in error().
    if (extractor.extractAll(archivePath, stagingDir).isEmpty()) {
        return reasonFor(extractor.error());
    }
    return QString();
}

// Keeps the package texts for the caller and for the unpacking step.
class PackageInfoTap : public InstallObserver {
public:
    // The next observer is not owned and has to outlive the tap.
    explicit PackageInfoTap(InstallObserver *next) : next(next) {}
    void reportProgress(double progress) override { next->reportProgress(progress); }
    void reportState(const QString &state) override { next->reportState(state); }
    void reportPackageInfo(const ConfigInfo &packageInfo) override {
        // Kept before it is passed on, so info is already set when the next observer is called.
        info = packageInfo;
        next->reportPackageInfo(packageInfo);
    }
    void reportFailure(const QString &reason) override { next->reportFailure(reason); }
    void reachedStep(const char *step) override { next->reachedStep(step); }

    InstallObserver *next;
    ConfigInfo info;
};

PackageContent contentOf(const ArchiveExtractor::Summary &summary) {
    PackageContent content;
    content.folders = summary.folders;
    for (const ArchiveExtractor::Summary::File &file : summary.files) {
        content.files.append({file.path, file.size, file.crc});
    }
    return content;
}

// The folders from the first missing one down to path itself.
QStringList missingFolders(const QString &path) {
    QStringList missing;
    // Climbs from path until something exists. With only /a present, /a/b/c gives /a/b, /a/b/c,
    // the order in which they can be created. A file in the way also ends the climb, so callers
    // must check what kind of entry they reached.
    for (QString dir = path;
         platform::entryKind(systemPath(dir)) == platform::EntryKind::Missing;) {
        missing.prepend(dir);
        const QString parent = QFileInfo(dir).absolutePath();
        // A root is its own parent; without this test a missing drive would loop forever.
        if (parent == dir) {
            break;
        }
        dir = parent;
    }
    return missing;
}

// The nearest folder at or above path that exists, given path's missing
// folders.
QString existingAncestor(const QString &path, const QStringList &missing) {
    // What is found may be a file rather than a folder; begin() tests for that.
    return missing.isEmpty() ? path : QFileInfo(missing.first()).absolutePath();
}

QString existingAncestor(const QString &path) {
    return existingAncestor(path, missingFolders(path));
}

QString newRunName() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = QStringLiteral("run-");
    for (int i = 0; i < 6; ++i) {
        // Six draws from 62 characters give about 57 billion names. The name is not checked for
        // being free: should it exist, mkdir() in begin() fails and the run ends.
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
    }
    return name;
}

// Runs that completed leave "done-" folders behind only when something in
// them could not be deleted then; they hold nothing anybody needs.
void removeDoneFolders(const QString &installDir) {
    const QString folder = recordFolder(installDir);
    // Anything but a real directory under this name is left alone, since it would not be the
    // installer's own folder.
    if (platform::entryKind(systemPath(folder)) != platform::EntryKind::Directory) {
        return;
    }
    for (const QString &name :
         QDir(folder).entryList({QStringLiteral("done-*")}, QDir::Dirs | QDir::Hidden)) {
        removeOwnTree(folder + QLatin1Char('/') + name);
    }
}

bool isSameOrInside(const QString &path, const QString &dir) {
    // The added separator keeps siblings apart: /opt/app2 starts with /opt/app but is not inside
    // it.
    return path == dir || path.startsWith(dir + QLatin1Char('/'));
}

// Gives a key for comparing paths only. On Windows, names differing in case mean the same file;
// elsewhere case counts. Paths that are used for file operations keep their spelling.
QString lowerAlike(const QString &path) {
#ifdef Q_OS_WIN
    return path.toLower();
#else
    return path;
#endif
}

// One installation run: the steps of runInstall with what they share.
class Installation {
public:
    Installation(const QString &installDir, const QString &packagePath,
                 const RegistrationChoices &choices, const ConfigInfo &fileConfigInfo,
                 InstallObserver *userObserver)
        : installDir(installDir),
          packagePath(packagePath),
          choices(choices),
          fileConfigInfo(fileConfigInfo),
          tap(userObserver),
          observer(&tap),
          journal(InstallLock::journalPath()) {}

    void run();

private:
    bool prepare();
    bool plan();
    bool begin();
    bool unpackIntoStaging();
    bool placeFiles();
    bool registerIt();
    bool writeRecord();
    bool commit();
    bool flushMovedFolders() const;
    void finish();
    void fail(const char *reason);
    void fail(const QString &reason);

    const QString installDir;
    const QString packagePath;
    const RegistrationChoices choices;
    const ConfigInfo fileConfigInfo;
    PackageInfoTap tap;
    // Points to the tap in this same object, so everything reported also passes through it.
    // Copying an Installation would leave the copy pointing into the original.
    InstallObserver *observer;
    InstallJournal journal;

    // The resolved form of installDir, set at the start of run(). The steps use this one, not
    // installDir.
    QString target;
    PreviousInstallation previous;
    // Resolved as well, and empty when there is no previous installation. It may equal target,
    // which means an update in place.
    QString previousDir;
    WorkFolder work;
    // Declared after work, hence destroyed before it: the temporary archive is deleted before the
    // folder it lies in is dealt with.
    TemporaryFiles temporary;
    // Filled by checkEntries() before unpacking. The plan, the space check and the record all
    // start from this list.
    ArchiveExtractor::Summary summary;
    InstallRecord oldRecord;
    // oldRecord may be used only while this is true; a damaged record leaves it false.
    bool hasOldRecord = false;
    InstallRecord previousRecord;  // of the previous folder, when it is another one
    bool hasPreviousRecord = false;
    PlacementPlan placement;
    // The last element is the installation folder itself, the others are its parents. Empty when
    // the folder already existed.
    QStringList madeAbove;  // folders made for the installation folder, top first
    bool madeRecordFolder = false;
    QString runFolder;
    // The outcome of registerProduct(); writeRecord() stores what was registered from it.
    RegistrationResult registration;
};

// Rolls back first and reports afterwards, so the observer hears of the failure once the undo has
// been tried. With no steps in the journal there is nothing to undo. An incomplete undo does not
// change the reason shown.
void Installation::fail(const QString &reason) {
    if (!journal.steps().isEmpty()) {
        qDebug() << "undoing what this installation changed";
        if (!journal.rollBack()) {
            qInfo() << "some of it could not be put back; the next run will try again";
        }
    }
    observer->reportFailure(reason);
}

// Takes the constants above, so that each caller does not have to decode them.
void Installation::fail(const char *reason) {
    fail(text(reason));
}

void Installation::run() {
    observer->reportProgress(0.1);
    target = resolvedDir(installDir);
    qDebug() << "install path = " << installDir;

    // A run that did not finish comes first: its journal says what to undo.
    observer->reachedStep("recovery");
    // Done before the target is even checked: the interrupted run may have used another folder,
    // and its undo is due whatever this run goes on to do. If it fails, nothing new may be started
    // on top of it.
    if (recoverInterruptedInstallation(InstallLock::journalPath()) == Recovery::Failed) {
        observer->reportFailure(text(kEarlierRunStuck));
        return;
    }
    // Judged after links are resolved, so a link to a refused folder is refused as well.
    const QString refused = installTargetProblem(target);
    if (!refused.isEmpty()) {
        qInfo().noquote() << "refusing the installation folder:" << refused;
        observer->reportFailure(text(kRefusedTarget));
        return;
    }
    // The order is fixed: each step needs what the earlier ones have set. The first false stops
    // the chain, and that step has already told the observer why.
    if (!prepare() || !plan() || !begin() || !unpackIntoStaging() || !placeFiles() ||
        !registerIt() || !writeRecord() || !commit()) {
        return;
    }
    finish();
}

bool Installation::prepare() {
    previous = readPreviousInstallation();
    previousDir = previous.path.isEmpty() ? QString() : resolvedDir(previous.path);
    if (!previousDir.isEmpty()) {
        qInfo().noquote() << "previous installation: version" << previous.version << "in"
                          << native(previousDir);
    }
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
    // When the product moves to another folder, the old one may hold leftovers too. With the same
    // folder this would only repeat the two calls above.
    if (!previousDir.isEmpty() && previousDir != target) {
        removeLeftoversBeside(previousDir);
        removeDoneFolders(previousDir);
    }

    // The package is read and checked before anything on the system changes.
    const QString packageFailure =
        extractArchiveFile(packagePath, work.path(), temporary, observer);
    if (!packageFailure.isEmpty()) {
        observer->reportFailure(packageFailure);
        return false;
    }
    // Entries that would land outside the directory are refused here too,
    // while the previous installation is still in place.
    const ArchiveExtractor::Error archiveError =
        ArchiveExtractor::checkEntries(temporary.archive.fileName(), &summary);
    if (archiveError != ArchiveExtractor::Error::None) {
        qDebug() << "the package's archive cannot be installed" << temporary.archive.fileName();
        observer->reportFailure(reasonFor(archiveError));
        return false;
    }
    // Folders are tested as well as files, since an entry for a folder alone could also claim the
    // installer's place. One bad path refuses the whole package rather than being skipped.
    QStringList paths = summary.folders;
    for (const ArchiveExtractor::Summary::File &file : summary.files) {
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

bool Installation::plan() {
    QString problem;
    const RecordRead read = readRecord(target, &oldRecord, &problem);
    // A damaged record counts as none. If the uninstall entry names this very folder, the run is
    // then treated as legacy: there is an installation, but no list of its files.
    hasOldRecord = read == RecordRead::Read;
    const bool legacy = !hasOldRecord && previousDir == target;
    if (read == RecordRead::Damaged) {
        qInfo().noquote() << "the record in" << native(target) << "cannot be used:" << problem;
    }
    if (legacy) {
        qInfo() << "the previous installation has no record: only the files the new package"
                   " replaces are removed";
    }
    InstallRoot root(target);
    const PackageContent content = contentOf(summary);
    // Only a plan is made here; nothing is moved until placeFiles(). The null record tells the
    // planner that no earlier files are known.
    placement = planPlacement(root, content, hasOldRecord ? &oldRecord : nullptr, legacy);
    // A conflict is fatal, and reporting it is enough because the journal has not been started.
    if (!placement.conflict.isEmpty()) {
        qInfo().noquote() << "in the way of the package:"
                          << native(root.absolute(placement.conflict));
        observer->reportFailure(text(kFolderConflict));
        return false;
    }
    // Unlike a conflict, these only shrink the installation. writeRecord() leaves the same paths
    // out, so that the product does not claim the user's files.
    for (const QString &kept : placement.keptForeign) {
        qInfo().noquote() << "keeping the user's" << native(root.absolute(kept))
                          << "; the package's copy is left out";
    }
    for (const QString &skipped : placement.belowMounts) {
        qInfo().noquote() << "leaving" << native(root.absolute(skipped))
                          << "out: a file system is mounted there";
    }
    if (!previousDir.isEmpty() && previousDir != target) {
        // Without a readable record there is no telling which files there belong to the product,
        // so commit() then removes none of them.
        hasPreviousRecord = readRecord(previousDir, &previousRecord, &problem) == RecordRead::Read;
        if (!hasPreviousRecord) {
            qInfo().noquote() << "the previous installation in" << native(previousDir)
                              << "has no record: it is left as it is";
        }
    }

    // Room for everything the archive holds, on the file system that will
    // hold the staging folder.
    const qint64 needed = summary.unpackedBytes + summary.entries * kBlockSlack;
    // The target may not exist yet, and free space can only be asked of an existing folder. The
    // nearest one above it is on the file system where the target will be made.
    const QString existing = existingAncestor(target);
    const qint64 free = platform::freeDiskSpace(systemPath(existing));
    // A negative value means the space could not be found out; the installation then goes ahead
    // instead of being refused on a guess.
    if (free >= 0 && free < needed) {
        qDebug() << "free space" << free << "needed" << needed;
        observer->reportFailure(text(kDiskFull));
        return false;
    }
    return true;
}

bool Installation::begin() {
    observer->reachedStep("journal");
    // Recovery has run by now, so a journal still here describes changes that are not undone. This
    // run must not put its own in its place.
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
    // Filled only when the product moves from another folder; an update in place leaves it empty.
    first.path = previousDir == target ? QString() : previousDir;
    steps << first;
    const QStringList missing = missingFolders(target);
    // Creating folders can succeed only if the climb ended at a directory. A file such as /opt/app
    // in the way of /opt/app/x is caught here, before the journal exists.
    if (platform::entryKind(systemPath(existingAncestor(target, missing))) !=
        platform::EntryKind::Directory) {
        qInfo().noquote() << "the installation folder cannot be made:" << native(target);
        observer->reportFailure(text(kTargetNotWritable));
        return false;
    }
    // With only /opt present, the target /opt/x/y gives /opt/x and /opt/x/y. The record later
    // stores that the folder was made, and with it 2 - 1 = 1 parent.
    madeAbove = missing;
    QStringList made = madeAbove;
    const QString records = recordFolder(target);
    const platform::EntryKind recordsKind = platform::entryKind(systemPath(records));
    // The staging and aside folders lie in here, and files get from there to the target by moves.
    // That needs a real directory on the target's own file system, not a link or a mount.
    if (recordsKind != platform::EntryKind::Missing &&
        (recordsKind != platform::EntryKind::Directory ||
         platform::fileSystemOf(systemPath(records)) !=
             platform::fileSystemOf(systemPath(target)))) {
        qInfo().noquote() << native(records) << "is not the installer's own folder";
        observer->reportFailure(text(kFolderConflict));
        return false;
    }
    madeRecordFolder = recordsKind == platform::EntryKind::Missing;
    if (madeRecordFolder) {
        made << records;
    }
    // The steps are listed in the order of creation and written before the first mkdir(), so an
    // interruption cannot leave a folder the journal does not know of.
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
        observer->reportFailure(text(kTargetNotWritable));
        return false;
    }
    for (const QString &dir : made) {
        // mkdir() rather than mkpath(): it fails if the folder has appeared in the meantime, so a
        // folder somebody else made is not taken for one of this run. The parents come earlier in
        // the list.
        if (!QDir().mkdir(dir)) {
            qInfo().noquote() << "cannot make the folder" << native(dir);
            fail(kTargetNotWritable);
            return false;
        }
    }
    // Staging receives the new files, aside the ones they replace. Both lie in the run folder, so
    // they belong to this run alone.
    if (!QDir().mkdir(runFolder) || !QDir().mkdir(runFolder + QStringLiteral("/staging")) ||
        !QDir().mkdir(runFolder + QStringLiteral("/aside"))) {
        qInfo().noquote() << "cannot make the folder" << native(runFolder);
        fail(kTargetNotWritable);
        return false;
    }
    return true;
}

bool Installation::unpackIntoStaging() {
    observer->reportProgress(0.6);
    observer->reportState(QStringLiteral("安装程序中..."));
    const QString staging = runFolder + QStringLiteral("/staging");
    const QString unpackFailure = unpack(temporary.archive.fileName(), staging, tap.info, observer);
    if (!unpackFailure.isEmpty()) {
        fail(unpackFailure);
        return false;
    }
    qDebug() << "unpacked into" << staging;
    // Everything written must be on the disk before the moves that make it
    // the installation: a power loss later must not find it empty. The flush
    // runs within the pause that gives ended processes time to let go of
    // their files.
    QElapsedTimer waited;
    // Started before the deletion and the flush, so that both are counted as waiting time.
    waited.start();
    // Gone before the flush, so that it does not write them to the disk.
    temporary.remove();
    if (!platform::flushToDisk(systemPath(staging))) {
        qDebug() << "cannot write" << staging << "to the disk";
        fail(kTargetNotWritable);
        return false;
    }
    // If deleting and flushing took 120 ms, 380 ms remain; if they took 700 ms, the maximum turns
    // -200 into 0 and nothing more is waited.
    pause(qMax<qint64>(0, kPauseMilliseconds - waited.elapsed()));
    return true;
}

bool Installation::placeFiles() {
    observer->reachedStep("placement");
    // The journal is handed over so that the moves are entered in it; fail() depends on those
    // steps to bring the earlier files back. The callback passes the step names on to the
    // observer.
    if (!carryOutPlacement(placement, target, runFolder + QStringLiteral("/staging"),
                           runFolder + QStringLiteral("/aside"), &journal,
                           [this](const char *step) { observer->reachedStep(step); })) {
        fail(kTargetNotWritable);
        return false;
    }
    qInfo().noquote() << "placed" << placement.place.size() << "files in" << native(target) << "("
                      << placement.setAside.size() << "of the previous installation"
                      << "replaced)";
    return true;
}

bool Installation::registerIt() {
    observer->reachedStep("register");
    // The program may have been renamed between versions. The snapshot covers both names, because
    // the old shortcuts are removed and new ones made below.
    QStringList exeNames{tap.info.appName};
    if (!previous.exeName.isEmpty() && previous.exeName != tap.info.appName) {
        exeNames << previous.exeName;
    }
    QByteArray snapshot;
    // The backup must be on the disk before the journal refers to it, otherwise a power loss could
    // leave a step whose backup is missing.
    if (!snapshotRegistration(exeNames, runFolder + QStringLiteral("/backup"), &snapshot) ||
        !platform::flushToDisk(systemPath(runFolder))) {
        fail(kTargetNotWritable);
        return false;
    }
    InstallJournal::Step step;
    step.kind = InstallJournal::Kind::Registration;
    step.data = snapshot;
    // Written before the first shortcut is touched, so from here on a rollback also restores the
    // registration.
    if (!journal.write({step})) {
        fail(kTargetNotWritable);
        return false;
    }
    // The previous shortcuts give way to the new ones; the uninstall entry
    // is replaced by the new one in one step.
    removeProductShortcuts(previous.exeName);
    observer->reachedStep("shortcuts-removed");
    registration = registerProduct(native(target), tap.info, fileConfigInfo, choices);
    observer->reachedStep("registered");
    // Only a missing uninstall entry fails the run, as the product could not be removed without
    // it. What else was registered is noted in the record.
    if (!registration.entryWritten) {
        fail(kEntryNotWritten);
        return false;
    }
    return true;
}

bool Installation::writeRecord() {
    observer->reachedStep("record");
    InstallRecord record;
    record.product = tap.info;
    record.choices = choices;
    // An update finds its folder already there and would forget that an earlier run made it, so
    // the old record's answer is carried over.
    record.createdFolder = !madeAbove.isEmpty() || (hasOldRecord && oldRecord.createdFolder);
    // madeAbove ends with the installation folder itself, hence the minus one: three folders made
    // means two parents. If none was made, the old record's count is kept, or 0 without one.
    record.createdParents =
        madeAbove.isEmpty() ? (hasOldRecord ? oldRecord.createdParents : 0) : madeAbove.size() - 1;
    record.dirs = placement.ownedFolders;
    QSet<QString> left;
    for (const QString &path : placement.keptForeign + placement.belowMounts) {
        left.insert(path);
    }
    for (const RecordedFile &file : placement.place) {
        // Paths left to the user or below a mount were not installed, so listing them would make
        // them look like the product's files.
        if (!left.contains(file.path)) {
            record.files << file;
        }
    }
    record.registered = registration.written;

    const QString draft = runFolder + QStringLiteral("/record.new");
    const QByteArray bytes = recordText(record);
    // The draft is complete and on the disk before the journal mentions it, so the final move puts
    // a whole record in place or none.
    if (!platform::replaceFileDurably(systemPath(draft), bytes.toStdString())) {
        qInfo() << "the record cannot be written";
        fail(kEntryNotWritten);
        return false;
    }
    const QString path = recordPath(target);
    QVector<InstallJournal::Step> steps;
    // The move below refuses to overwrite, so an existing record is first moved to the aside
    // folder, from where a rollback can fetch it.
    const bool replacing = platform::entryKind(systemPath(path)) != platform::EntryKind::Missing;
    if (replacing) {
        InstallJournal::Step aside;
        aside.kind = InstallJournal::Kind::SetAside;
        aside.root = target;
        aside.path = path;
        aside.other =
            runFolder + QStringLiteral("/aside/") + recordFolderName() + QStringLiteral("/record");
        steps << aside;
    }
    InstallJournal::Step place;
    place.kind = InstallJournal::Kind::Place;
    place.root = target;
    place.path = path;
    place.other = draft;
    place.size = bytes.size();
    steps << place;
    // Both moves are announced before either is made.
    if (!journal.write(steps)) {
        fail(kEntryNotWritten);
        return false;
    }
    if (replacing) {
        // When replacing, the first step is the one that sets the old record aside, and its
        // destination folder does not exist yet.
        QDir().mkpath(QFileInfo(steps.first().other).absolutePath());
        if (platform::moveWithoutReplacing(systemPath(path), systemPath(steps.first().other)) !=
            platform::Move::Moved) {
            fail(kEntryNotWritten);
            return false;
        }
    }
    // The path was free or has just been cleared. If something else has turned up there, the move
    // fails and the run is undone rather than overwriting it.
    if (platform::moveWithoutReplacing(systemPath(draft), systemPath(path)) !=
        platform::Move::Moved) {
        fail(kEntryNotWritten);
        return false;
    }
    qInfo().noquote() << "record written:" << native(path) << "(" << record.files.size() << "files,"
                      << record.dirs.size() << "folders)";
    return true;
}

// The folders that files were moved into or out of.
bool Installation::flushMovedFolders() const {
    // A move changes the folder, not the file, so the folders need a flush of their own. The set
    // flushes each once: bin/a and bin/b both lead to the target's bin.
    QSet<QString> folders{target, recordFolder(target)};
    for (const QString &path : placement.setAside) {
        folders.insert(QFileInfo(target + QLatin1Char('/') + path).absolutePath());
    }
    for (const RecordedFile &file : placement.place) {
        folders.insert(QFileInfo(target + QLatin1Char('/') + file.path).absolutePath());
    }
    // A new folder is an entry in its parent, so the parent is what gets flushed.
    for (const QString &folder : placement.makeFolders) {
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

// Deletes nothing itself. It lists what is to go, ends the list with the Commit step and writes it
// in one go; finish() has the journal carry it out. Up to that write the whole installation can
// still be rolled back.
bool Installation::commit() {
    observer->reachedStep("commit");
    QVector<InstallJournal::Step> steps;
    // Size and CRC come from the record that listed the file; -1 and 0 are passed where there are
    // none, as for the old record itself.
    const auto removeFile = [&steps](const QString &root, const QString &path, qint64 size,
                                     quint32 crc) {
        InstallJournal::Step step;
        step.kind = InstallJournal::Kind::Remove;
        step.root = root;
        step.path = path;
        step.size = size;
        step.crc = crc;
        steps << step;
    };
    const auto removeFolder = [&steps](const QString &root, const QString &path) {
        InstallJournal::Step step;
        step.kind = InstallJournal::Kind::RemoveDir;
        step.root = root;
        step.path = path;
        steps << step;
    };
    // Files of the earlier installation in this same folder that the plan marked for removal after
    // the commit.
    for (const RecordedFile &file : placement.removeAfter) {
        removeFile(target, target + QLatin1Char('/') + file.path, file.size, file.crc);
    }
    for (const QString &folder : placement.removeFoldersAfter) {
        removeFolder(target, target + QLatin1Char('/') + folder);
    }
    if (hasPreviousRecord) {
        // The previous installation moved: its files go, except where they
        // now are the new installation's (one folder inside the other).
        QSet<QString> nowOurs;
        for (const RecordedFile &file : placement.place) {
            nowOurs.insert(lowerAlike(target + QLatin1Char('/') + file.path));
        }
        for (const QString &folder : placement.ownedFolders) {
            nowOurs.insert(lowerAlike(target + QLatin1Char('/') + folder));
        }
        // The new folder may lie inside the old one and be listed there as a folder of the
        // product. Having it in the set keeps it from being removed.
        nowOurs.insert(lowerAlike(target));
        const QString old = previousDir;
        for (const RecordedFile &file : previousRecord.files) {
            const QString path = old + QLatin1Char('/') + file.path;
            // An old file is spared if the new installation has one at the same path, or if it
            // falls under the new record folder.
            if (!nowOurs.contains(lowerAlike(path)) &&
                !lowerAlike(path).startsWith(lowerAlike(recordFolder(target)))) {
                removeFile(old, path, file.size, file.crc);
            }
        }
        QStringList folders = previousRecord.dirs;
        // Sorted by the number of separators, deepest first: a/b/c with 2 comes before a/b with 1
        // and a with 0. A folder can only be empty once those inside it are gone.
        std::stable_sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) {
            return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
        });
        for (const QString &folder : folders) {
            const QString path = old + QLatin1Char('/') + folder;
            if (!nowOurs.contains(lowerAlike(path))) {
                removeFolder(old, path);
            }
        }
        // With the target inside the old folder, the old folder has to stay.
        if (!isSameOrInside(target, old)) {
            removeFile(old, recordPath(old), -1, 0);
            removeFolder(old, recordFolder(old));
            // A folder that existed before the product was installed belongs to the user and is
            // not put on the list.
            if (previousRecord.createdFolder) {
                removeFolder(old, old);
                QString above = old;
                // Climbs no further than the parents the installer made. With /opt/v/app and one
                // such parent, /opt/v is listed too, unless the new target is /opt/v/new: then the
                // climb stops, as everything higher contains the target as well.
                for (int i = 0; i < previousRecord.createdParents; ++i) {
                    above = QFileInfo(above).absolutePath();
                    if (isSameOrInside(target, above)) {
                        break;
                    }
                    removeFolder(above, above);
                }
            }
        }
    }
    // Added last, so the commit is recorded only behind the complete list of removals.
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
    int kept = 0;
    // The installation is committed and nothing after this reports a failure. Old files that stay
    // behind are only counted for the log.
    const int removed = journal.complete(&kept);
    platform::menuEntriesChanged();
    if (removed + kept > 0) {
        qInfo() << "removed" << removed
                << "files of the previous installation that the new one has not;" << kept << "kept";
    }
    qInfo().noquote() << "installed in" << native(target);
}

}  // namespace

void runInstall(const QString &installDir, const QString &packagePath, InstallObserver *observer,
                const RegistrationChoices &choices, const ConfigInfo &fileConfigInfo) {
    // The object lives for this statement only, so its temporary files are cleaned up before the
    // function returns, after failures too. The call blocks until the run has ended, yet events
    // can reach the calling thread through pause().
    Installation(installDir, packagePath, choices, fileConfigInfo, observer).run();
}

QString previousInstallDir() {
    // The path is returned as it was registered, without the link resolving that prepare() applies
    // before comparing.
    return QString::fromStdWString(
        platform::readUninstallEntry(product::registryName().toStdWString()).installPath);
}
