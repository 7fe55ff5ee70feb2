/*
 * Turns what is installed and the package's summary into an InstallPlan, or into a reason why the
 * package cannot go in. planInstall has planPlacement compare the package with the target folder,
 * derives from that placement the removals that follow the commit, and then checks that the folder
 * can be written and has enough room. Removals are only described here, as journal steps. The
 * installed state must have its records read beforehand, since both the placement and the removals
 * are worked out from them.
 */
#include "installer/apply/install_plan.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

#include "installer/apply/failure_cause.h"
#include "installer/apply/install_observer.h"
#include "installer/package/entry_modes.h"
#include "installer/state/owned_paths.h"
#include "platform/disk_space.h"
#include "platform/file_modes.h"
#include "platform/file_system.h"

namespace {

using namespace installfailure;

// Room for the file system's own bookkeeping: every file takes whole blocks.
constexpr qint64 kBlockSlack = 4096;

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

PackageContent contentOf(const ArchiveExtractor::Summary &summary,
                         const QStringList &alwaysExecutable) {
    PackageContent content;
    content.folders = summary.folders;
    QHash<QString, quint32> archiveModes;
    for (const ArchiveExtractor::Summary::File &file : summary.files) {
        content.files.append({file.path, file.size, file.crc});
        archiveModes.insert(file.path, file.archiveMode);
    }
    // As the unpacking gives them (see ArchiveExtractor).
    const unsigned mask = platform::fileCreationMask();
    // The function leaves contentOf inside the result, so it holds copies of the modes, the list
    // and the mask, not references to locals.
    content.modeOf = [archiveModes, alwaysExecutable, mask](
                         const QString &path, const std::function<QByteArray()> &head) {
        // A path the summary does not list yields 0, the same as a file without an archive mode.
        // Outside Windows, a file with archive mode 0 that is not in alwaysExecutable has head()
        // called to judge its content; for the others the mode is settled without reading the
        // file.
        const quint32 archiveMode = archiveModes.value(path);
        const bool always = alwaysExecutable.contains(path);
#ifdef Q_OS_WIN
        // Only the read-only attribute is compared there (see file_placement).
        Q_UNUSED(head);
        const bool looksExecutable = false;
#else
        // The content counts only for a file the archive gives no mode.
        const bool looksExecutable =
            archiveMode == 0 && !always && entrymodes::looksExecutable(head());
#endif
        return entrymodes::fileMode(archiveMode, always, looksExecutable, mask);
    };
    return content;
}

// The added slash keeps siblings apart: "/opt/app2" is not inside "/opt/app", while "/opt/app/v2"
// is.
bool isSameOrInside(const QString &path, const QString &dir) {
    return path == dir || path.startsWith(dir + QLatin1Char('/'));
}

// For comparing paths only: the steps keep the spelling of the record, while on Windows
// "Bin/A.dll" and "bin/a.dll" count as one file.
QString lowerAlike(const QString &path) {
#ifdef Q_OS_WIN
    return path.toLower();
#else
    return path;
#endif
}

InstallJournal::Step removeFileStep(const QString &root, const QString &path, qint64 size,
                                    quint32 crc) {
    InstallJournal::Step step;
    step.kind = InstallJournal::Kind::Remove;
    step.root = root;
    step.path = path;
    step.size = size;
    step.crc = crc;
    return step;
}

// identity: the folder's identity when it was made ("" when unknown): a
// folder of another identity at path is not removed.
InstallJournal::Step removeFolderStep(const QString &root, const QString &path,
                                      const QString &identity = QString()) {
    InstallJournal::Step step;
    step.kind = InstallJournal::Kind::RemoveDir;
    step.root = root;
    step.path = path;
    step.other = identity;
    return step;
}

// What goes after the commit: the previous installation's files here that
// the new one has not, and, when the installation moved, the previous
// folder's files except where they now are the new installation's (one
// folder inside the other).
QVector<InstallJournal::Step> removalsAfterCommit(const InstalledState &installed,
                                                  const PlacementPlan &placement) {
    const QString &target = installed.target;
    QVector<InstallJournal::Step> steps;
    for (const RecordedFile &file : placement.removeAfter) {
        steps << removeFileStep(target, target + QLatin1Char('/') + file.path, file.size, file.crc);
    }
    // Folders are listed after the files, because a folder goes only when it is empty. One whose
    // identity was not recorded gets an empty string, meaning unknown.
    for (const QString &folder : placement.removeFoldersAfter) {
        steps << removeFolderStep(target, target + QLatin1Char('/') + folder,
                                  installed.record.dirIdentities.value(folder));
    }
    if (!installed.hasPreviousRecord) {
        return steps;
    }
    // Absolute paths, because the two records are relative to different folders. With the old
    // installation in /opt/app and the new one in /opt/app/v2, the old "v2/bin/x" and the new
    // "bin/x" are the same file, which must not be removed.
    QSet<QString> nowOurs;
    for (const RecordedFile &file : placement.place) {
        nowOurs.insert(lowerAlike(target + QLatin1Char('/') + file.path));
    }
    for (const QString &folder : placement.ownedFolders) {
        nowOurs.insert(lowerAlike(target + QLatin1Char('/') + folder));
    }
    // The old record may list the target itself as one of its folders, as "v2" in /opt/app when
    // the target is /opt/app/v2.
    nowOurs.insert(lowerAlike(target));
    const QString old = installed.previousDir;
    const InstallRecord &previousRecord = installed.previousRecord;
    for (const RecordedFile &file : previousRecord.files + previousRecord.pending) {
        const QString path = old + QLatin1Char('/') + file.path;
        if (!nowOurs.contains(lowerAlike(path)) &&
            !lowerAlike(path).startsWith(lowerAlike(recordFolder(target)))) {
            steps << removeFileStep(old, path, file.size, file.crc);
        }
    }
    // Deepest first by the number of slashes: "a/b/c" (2), then "a/b" (1), then "a" (0), so that a
    // folder's subfolders come before it.
    QStringList folders = previousRecord.dirs;
    std::stable_sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) {
        return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
    });
    for (const QString &folder : folders) {
        const QString path = old + QLatin1Char('/') + folder;
        if (!nowOurs.contains(lowerAlike(path))) {
            steps << removeFolderStep(old, path, previousRecord.dirIdentities.value(folder));
        }
    }
    // The previous record goes wherever the installation moved, into a
    // folder inside the previous one too; the folders that hold the new
    // installation stay.
    steps << removeFileStep(old, maintenanceCopyPath(old), -1, 0);
    steps << removeFileStep(old, recordPath(old), -1, 0);
    steps << removeFolderStep(old, recordFolder(old));
    if (!isSameOrInside(target, old)) {
        // The old folder and its parents are listed only when the record says the installer made
        // the folder; one that was there before stays.
        if (previousRecord.createdFolder) {
            steps << removeFolderStep(old, old, previousRecord.folderIdentity);
            QString above = old;
            // Goes up at most createdParents levels and stops at the first folder that holds the
            // target. From /opt/vendor/app with 2 created parents, /opt/vendor and then /opt are
            // listed; if the target is /opt/vendor/new, neither is.
            for (int i = 0; i < previousRecord.createdParents; ++i) {
                above = QFileInfo(above).absolutePath();
                if (isSameOrInside(target, above)) {
                    break;
                }
                steps << removeFolderStep(above, above);
            }
        }
    }
    return steps;
}

}  // namespace

// With only /opt present, "/opt/a/b" gives "/opt/a", "/opt/a/b": parents first, as each is
// prepended. An existing path gives an empty list. The walk ends at the first entry of any kind,
// so a file or a link there counts as present.
QStringList missingFolders(const QString &path) {
    QStringList missing;
    for (QString dir = path;
         platform::entryKind(systemPath(dir)) == platform::EntryKind::Missing;) {
        missing.prepend(dir);
        const QString parent = QFileInfo(dir).absolutePath();
        // A root is its own parent; without this check a missing drive would keep the loop running
        // forever.
        if (parent == dir) {
            break;
        }
        dir = parent;
    }
    return missing;
}

// Each false return sets *failure, but a conflict leaves *cause untouched, so the caller has to
// test cause.path. After a false return the plan is only partly filled and must not be applied.
bool planInstall(const InstalledState &installed, const ArchiveExtractor::Summary &package,
                 const QStringList &alwaysExecutable, InstallPlan *plan, QString *failure,
                 FailureCause *cause) {
    plan->target = installed.target;
    InstallRoot root(installed.target);
    plan->placement =
        planPlacement(root, contentOf(package, alwaysExecutable),
                      installed.hasRecord ? &installed.record : nullptr, installed.legacy);
    const PlacementPlan &placement = plan->placement;
    if (!placement.conflict.isEmpty()) {
        qInfo().noquote() << "in the way of the package:"
                          << native(root.absolute(placement.conflict));
        *failure = QString::fromUtf8(kFolderConflict);
        return false;
    }
    // Only logged here; carryOutPlacement makes the moves.
    for (const QString &kept : placement.keep) {
        qInfo().noquote() << "the package's copy takes the place of" << native(root.absolute(kept))
                          << "; the user's content will be kept as"
                          << native(root.absolute(placement.keptFolder + QLatin1Char('/') + kept));
    }
    for (const QString &skipped : placement.belowMounts) {
        qInfo().noquote() << "leaving" << native(root.absolute(skipped))
                          << "out: a file system is mounted there";
    }
    // Has to follow planPlacement: the list is built from the placement's files and folders.
    plan->removals = removalsAfterCommit(installed, placement);

    // Room for everything the archive holds, on the file system that will
    // hold the staging folder.
    const qint64 needed = package.unpackedBytes + package.entries * kBlockSlack;
    const QStringList missing = missingFolders(installed.target);
    // The nearest folder that exists, as free space is asked of a real path: for /opt/a/b with
    // only /opt present, it is /opt.
    const QString existing =
        missing.isEmpty() ? installed.target : QFileInfo(missing.first()).absolutePath();
    // A folder that cannot be written is told as such, whatever room the
    // file system reports (a read-only one reports what it had).
    const FailureCause blocked = writeFailureCause(installed.target);
    // Unknown is taken here as no obstacle found, and planning goes on to the free space.
    if (blocked.kind != FailureCause::Kind::Unknown) {
        qInfo().noquote() << "the installation folder cannot be written:"
                          << native(installed.target);
        *failure = QString::fromUtf8(kTargetNotWritable);
        if (cause) {
            *cause = blocked;
        }
        return false;
    }
    const qint64 free = platform::freeDiskSpace(systemPath(existing));
    // A negative figure means the free space is not known and does not stop the installation. For
    // 10,000,000 unpacked bytes in 100 entries, needed is 10,000,000 + 100 * 4096 = 10,409,600;
    // exactly that much free is enough.
    if (free >= 0 && free < needed) {
        qDebug() << "free space" << free << "needed" << needed;
        *failure = QString::fromUtf8(kDiskFull);
        if (cause) {
            cause->path = existing;
            cause->kind = FailureCause::Kind::DiskFull;
            cause->neededBytes = needed;
            cause->freeBytes = free;
        }
        return false;
    }
    return true;
}
