#include "installer/apply/file_placement.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>

#include "installer/state/kept_files.h"
#include "platform/file_stamp.h"
#include "platform/file_system.h"
#include "platform/folder_handle.h"

namespace {

using Place = InstallRoot::Place;

QString parentOf(const QString &relative) {
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

// Whether the file at path holds what the record says the installer wrote
// there (recorded) or the package's own content (packaged): either may go
// without anything of the user's being lost.
bool replaceable(const QString &path, const RecordedFile *recorded, const RecordedFile *packaged) {
    const qint64 size = QFileInfo(path).size();
    const auto sizeFits = [size](const RecordedFile *file) { return file && file->size == size; };
    if (!sizeFits(recorded) && !sizeFits(packaged)) {
        return false;
    }
    quint32 crc = 0;
    if (!fileCrc32(path, &crc)) {
        return false;
    }
    const auto fits = [&](const RecordedFile *file) { return sizeFits(file) && file->crc == crc; };
    return fits(recorded) || fits(packaged);
}

// Whether a folder holds nothing but what the record lists, unchanged, links
// and mounted file systems counting as the user's.
bool onlyRecordedBelow(const QString &root, const QString &folder,
                       const QHash<QString, RecordedFile> &recordedFiles,
                       const QSet<QString> &recordedFolders) {
    QDirIterator it(root + QLatin1Char('/') + folder,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        switch (platform::entryKind(systemPath(path))) {
            case platform::EntryKind::File: {
                const auto recorded = recordedFiles.constFind(relative);
                if (recorded == recordedFiles.constEnd() ||
                    !replaceable(path, &recorded.value(), nullptr)) {
                    return false;
                }
                break;
            }
            case platform::EntryKind::Directory:
                if (!recordedFolders.contains(relative) ||
                    platform::fileSystemOf(systemPath(path)) !=
                        platform::fileSystemOf(systemPath(root)) ||
                    !onlyRecordedBelow(root, relative, recordedFiles, recordedFolders)) {
                    return false;
                }
                break;
            default:
                return false;
        }
    }
    return true;
}

unsigned modeBits(QFile::Permissions permissions);

#ifdef Q_OS_WIN
constexpr unsigned kComparedModeBits = 0200;  // the read-only attribute
#else
constexpr unsigned kComparedModeBits = 0777;
#endif

// Whether the file at path, of the given stamp, has the mode the package
// gives it.
bool hasPackageMode(const QString &path, const platform::FileStamp &stamp, const QString &relative,
                    const PackageContent &package) {
    if (!package.modeOf) {
        return true;
    }
    const auto head = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.read(4) : QByteArray();
    };
    const QFile::Permissions expected = package.modeOf(relative, head);
    return (stamp.mode & kComparedModeBits) == (modeBits(expected) & kComparedModeBits);
}

// Whether a file of the stamp `now` is still what the installer wrote there
// when the record was written, told from its stamp alone (without reading
// it); false when the stamp cannot tell.
bool stampUnchanged(const platform::FileStamp &now, const QString &recordedStamp,
                    qint64 recordTime) {
    platform::FileStamp recorded;
    return !recordedStamp.isEmpty() &&
           platform::parseStampText(recordedStamp.toStdString(), &recorded) &&
           !platform::isRacy(recorded, recordTime) && now == recorded;
}

unsigned modeBits(QFile::Permissions permissions) {
    struct Bit {
        QFile::Permission permission;
        unsigned mode;
    };
    static const Bit bits[] = {
        {QFile::ReadOwner, 0400}, {QFile::WriteOwner, 0200}, {QFile::ExeOwner, 0100},
        {QFile::ReadGroup, 040},  {QFile::WriteGroup, 020},  {QFile::ExeGroup, 010},
        {QFile::ReadOther, 04},   {QFile::WriteOther, 02},   {QFile::ExeOther, 01},
    };
    unsigned mode = 0;
    for (const Bit &bit : bits) {
        mode |= permissions.testFlag(bit.permission) ? bit.mode : 0;
    }
    return mode;
}

bool depthFirst(const QString &a, const QString &b) {
    return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
}

// How the files the plan places get there: the folders it makes whose
// parent is already there each move in from staging in one rename with
// everything in them; the other files one by one.
struct PlacementMoves {
    QStringList wholeFolders;  // parents first
    QHash<QString, PlacedFolder> contents;
    QVector<RecordedFile> singleFiles;
    QStringList madeFolders;  // folders made empty, for single files: parents first
};

PlacementMoves placementMovesOf(const PlacementPlan &plan, const QString &staging) {
    PlacementMoves moves;
    // A folder its owner may not write cannot be moved to another folder
    // (Linux): a plan that makes one places file by file.
    bool whole = true;
    for (const QString &folder : plan.makeFolders) {
        whole = whole &&
                QFile::permissions(staging + QLatin1Char('/') + folder).testFlag(QFile::WriteOwner);
    }
    if (!whole) {
        moves.singleFiles = plan.place;
        moves.madeFolders = plan.makeFolders;
        return moves;
    }
    QHash<QString, QString> wholeFolderOf;
    for (const QString &folder : plan.makeFolders) {
        const auto outer = wholeFolderOf.constFind(parentOf(folder));
        if (outer == wholeFolderOf.constEnd()) {
            wholeFolderOf.insert(folder, folder);
            moves.wholeFolders << folder;
            moves.contents[folder].identity = entryIdentityOf(staging + QLatin1Char('/') + folder);
        } else {
            wholeFolderOf.insert(folder, outer.value());
            moves.contents[outer.value()].folders << folder.mid(outer.value().size() + 1);
        }
    }
    for (const RecordedFile &file : plan.place) {
        const auto outer = wholeFolderOf.constFind(parentOf(file.path));
        if (outer == wholeFolderOf.constEnd()) {
            moves.singleFiles << file;
        } else {
            moves.contents[outer.value()].files.append(
                {file.path.mid(outer.value().size() + 1), file.size});
        }
    }
    return moves;
}

}  // namespace

PlacementPlan planPlacement(InstallRoot &root, const PackageContent &package,
                            const InstallRecord *record, bool legacy, const QString &keptFolder) {
    PlacementPlan plan;
    QHash<QString, RecordedFile> recordedFiles;
    QSet<QString> recordedFolders;
    if (record) {
        // Files an earlier run could not remove are the installer's too.
        for (const RecordedFile &file : record->pending + record->files) {
            recordedFiles.insert(file.path, file);
        }
        recordedFolders = QSet<QString>(record->dirs.begin(), record->dirs.end());
    }
    const auto ours = [&](const QString &path) { return legacy || recordedFolders.contains(path); };
    // A file at the package's path: set aside when nothing of the user's is
    // lost with it, else kept in the kept files' folder.
    QSet<QString> keptFolders;
    const auto moveOut = [&](const QString &path, const RecordedFile *packaged) {
        const auto recorded = recordedFiles.constFind(path);
        if (replaceable(root.absolute(path),
                        recorded == recordedFiles.constEnd() ? nullptr : &recorded.value(),
                        packaged)) {
            plan.setAside << path;
            return;
        }
        if (plan.keptFolder.isEmpty()) {
            const QDateTime now = QDateTime::currentDateTime();
            plan.keptFolder = keptFolder.isEmpty() ? keptFolderName(now) : keptFolder;
            for (int attempt = 1; root.inspect(plan.keptFolder) != Place::Missing; ++attempt) {
                plan.keptFolder = keptFolderName(now, attempt);
            }
        }
        QStringList folders;
        for (QString parent = parentOf(path); !parent.isEmpty(); parent = parentOf(parent)) {
            folders.prepend(plan.keptFolder + QLatin1Char('/') + parent);
        }
        folders.prepend(plan.keptFolder);
        for (const QString &folder : folders) {
            if (!keptFolders.contains(folder)) {
                keptFolders.insert(folder);
                plan.makeKeptFolders << folder;
            }
        }
        plan.keep << path;
    };
    // Paths that this plan empties or makes: below them nothing is on disk.
    QSet<QString> madeOrEmptied;
    const auto underMade = [&](const QString &path) {
        for (QString parent = parentOf(path); !parent.isEmpty(); parent = parentOf(parent)) {
            if (madeOrEmptied.contains(parent)) {
                return true;
            }
        }
        return false;
    };

    for (const QString &folder : package.folders) {
        if (!plan.conflict.isEmpty()) {
            return plan;
        }
        const Place place = underMade(folder) ? Place::Missing : root.inspect(folder);
        switch (place) {
            case Place::Missing:
                plan.makeFolders << folder;
                plan.ownedFolders << folder;
                madeOrEmptied.insert(folder);
                break;
            case Place::Directory:
                if (ours(folder)) {
                    plan.ownedFolders << folder;
                }
                break;
            case Place::OtherFileSystem:
                break;  // the user's mount: nothing is put below it
            case Place::File:
                moveOut(folder, nullptr);
                plan.makeFolders << folder;
                plan.ownedFolders << folder;
                madeOrEmptied.insert(folder);
                break;
            default:
                plan.conflict = folder;
                break;
        }
    }
    // A file of the previous installation that already is the package's:
    // recorded with the package's size and CRC, unchanged on disk since, and
    // of the package's mode.
    // Stamps count only when taken before the record was written.
    const qint64 recordTime =
        record ? platform::fileStamp(systemPath(recordPath(root.path()))).modified : 0;
    const auto alreadyInPlace = [&](const RecordedFile &file, const platform::FileStamp &now) {
        const auto recorded = recordedFiles.constFind(file.path);
        if (recorded == recordedFiles.constEnd() || recorded->size != file.size ||
            recorded->crc != file.crc) {
            return false;
        }
        const QString path = root.absolute(file.path);
        return now.valid() &&
               (stampUnchanged(now, record->stamps.value(file.path), recordTime) ||
                replaceable(path, &recorded.value(), nullptr)) &&
               hasPackageMode(path, now, file.path, package);
    };
    QSet<QString> newFiles;
    for (const RecordedFile &file : package.files) {
        if (!plan.conflict.isEmpty()) {
            return plan;
        }
        newFiles.insert(file.path);
        platform::FileStamp now;
        const Place place =
            underMade(file.path) ? Place::Missing : root.inspectFile(file.path, &now);
        switch (place) {
            case Place::Missing:
                plan.place << file;
                break;
            case Place::File:
                if (alreadyInPlace(file, now)) {
                    plan.unchanged << file;
                    plan.unchangedStamps.insert(file.path,
                                                QString::fromStdString(platform::stampText(now)));
                    break;
                }
                // The product must be complete: the package's copy goes in
                // whatever stood there, and the user's content is kept.
                moveOut(file.path, &file);
                plan.place << file;
                break;
            case Place::Directory:
                if (!legacy && recordedFolders.contains(file.path) &&
                    onlyRecordedBelow(root.path(), file.path, recordedFiles, recordedFolders)) {
                    plan.setAside << file.path;  // the whole folder, in one move
                    madeOrEmptied.insert(file.path);
                    plan.place << file;
                } else {
                    plan.conflict = file.path;
                }
                break;
            case Place::OtherFileSystem:
                plan.belowMounts << file.path;
                break;
            default:
                plan.conflict = file.path;
                break;
        }
    }
    if (!plan.conflict.isEmpty() || !record) {
        return plan;
    }
    // What the previous installation had here and the new one has not.
    const QSet<QString> newFolders(package.folders.begin(), package.folders.end());
    const QSet<QString> setAside(plan.setAside.begin(), plan.setAside.end());
    for (const RecordedFile &file : record->files + record->pending) {
        bool inSetAsideFolder = false;
        for (QString parent = parentOf(file.path); !parent.isEmpty(); parent = parentOf(parent)) {
            inSetAsideFolder = inSetAsideFolder || setAside.contains(parent);
        }
        if (!newFiles.contains(file.path) && !setAside.contains(file.path) && !inSetAsideFolder) {
            plan.removeAfter << file;
        }
    }
    for (const QString &folder : record->dirs) {
        if (!newFolders.contains(folder) && !setAside.contains(folder)) {
            plan.removeFoldersAfter << folder;
        }
    }
    std::stable_sort(plan.removeFoldersAfter.begin(), plan.removeFoldersAfter.end(), depthFirst);
    return plan;
}

bool carryOutPlacement(const PlacementPlan &plan, const QString &root, const QString &staging,
                       const QString &aside, InstallJournal *journal,
                       const std::function<void(const char *)> &beforeEach, QString *inUse,
                       const std::function<void(int files)> &placed) {
    const auto reached = [&beforeEach](const char *step) {
        if (beforeEach) {
            beforeEach(step);
        }
    };
    const auto at = [](const QString &dir, const QString &relative) {
        return dir + QLatin1Char('/') + relative;
    };
    QVector<InstallJournal::Step> steps;
    for (const QString &folder : plan.makeKeptFolders) {
        InstallJournal::Step step;
        step.kind = InstallJournal::Kind::MakeDir;
        step.path = at(root, folder);
        steps << step;
    }
    for (const QString &path : plan.keep) {
        InstallJournal::Step step;
        step.kind = InstallJournal::Kind::Keep;
        step.root = root;
        step.path = at(root, path);
        step.other = at(root, plan.keptFolder + QLatin1Char('/') + path);
        steps << step;
    }
    // Set aside side by side under names of their own: no folder is made
    // (and later removed) in the set-aside folder for each one.
    const auto asideName = [&plan](int index) {
        const QString &path = plan.setAside.at(index);
        return QString::number(index) + QLatin1Char('-') +
               path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    };
    for (int i = 0; i < plan.setAside.size(); ++i) {
        InstallJournal::Step step;
        step.kind = InstallJournal::Kind::SetAside;
        step.root = root;
        step.path = at(root, plan.setAside.at(i));
        step.other = at(aside, asideName(i));
        steps << step;
    }
    const PlacementMoves moves = placementMovesOf(plan, staging);
    for (const QString &folder : moves.madeFolders) {
        InstallJournal::Step step;
        step.kind = InstallJournal::Kind::MakeDir;
        step.path = at(root, folder);
        steps << step;
    }
    for (const QString &folder : moves.wholeFolders) {
        InstallJournal::Step step;
        step.kind = InstallJournal::Kind::PlaceFolder;
        step.root = root;
        step.path = at(root, folder);
        step.other = at(staging, folder);
        step.data = placedFolderData(moves.contents.value(folder));
        steps << step;
    }
    for (const RecordedFile &file : moves.singleFiles) {
        InstallJournal::Step step;
        step.kind = InstallJournal::Kind::Place;
        step.root = root;
        step.path = at(root, file.path);
        step.other = at(staging, file.path);
        step.size = file.size;
        steps << step;
    }
    if (!journal->write(steps)) {
        return false;
    }

    // Every change from here goes through the installation folder's handle:
    // a folder on the way that turned into a link or a mount is never
    // entered, and the run fails.
    const platform::FolderHandle top = platform::FolderHandle::open(systemPath(root));
    const auto below = [&root](const QString &path) {
        return path == root ? QString() : path.mid(root.size() + 1);
    };
    const QString stagingBelow = below(staging);
    const QString asideBelow = below(aside);
    if (!top.valid() || !isPlainRelativePath(stagingBelow) || !isPlainRelativePath(asideBelow)) {
        qInfo().noquote() << "cannot open" << QDir::toNativeSeparators(root);
        return false;
    }
    const auto nameOf = [](const QString &relative) {
        return relative.mid(relative.lastIndexOf(QLatin1Char('/')) + 1).toStdWString();
    };
    const auto folderOf = [&top](const QString &relative) {
        return top.openBelow(parentOf(relative).toStdWString());
    };
    const auto move = [&](const QString &from, const QString &to) {
        const platform::FolderHandle source = folderOf(from);
        const platform::FolderHandle target = folderOf(to);
        if (!source.valid() || !target.valid()) {
            qInfo().noquote() << "a folder on the way to"
                              << QDir::toNativeSeparators(at(root, from)) << "or"
                              << QDir::toNativeSeparators(at(root, to))
                              << "is no longer a plain folder";
            return false;
        }
        platform::Move moved = source.move(nameOf(from), target, nameOf(to));
        // A scanner or an indexer that holds a file lets go soon; a program
        // the user runs does not, and the run fails naming the file.
        for (unsigned long wait = 100; moved == platform::Move::InUse && wait <= 3200; wait *= 2) {
            QThread::msleep(wait);
            moved = source.move(nameOf(from), target, nameOf(to));
        }
        if (moved == platform::Move::InUse && inUse) {
            *inUse = at(root, from);
        }
        return moved == platform::Move::Moved;
    };
    const auto makeFolder = [&](const QString &relative) {
        const platform::FolderHandle parent = folderOf(relative);
        return parent.valid() && parent.makeFolder(nameOf(relative));
    };

    for (const QString &folder : plan.makeKeptFolders) {
        reached("make-folder");
        if (!makeFolder(folder)) {
            qInfo().noquote() << "cannot make the folder"
                              << QDir::toNativeSeparators(at(root, folder));
            return false;
        }
    }
    for (const QString &path : plan.keep) {
        const QString kept = plan.keptFolder + QLatin1Char('/') + path;
        reached("keep");
        if (!move(path, kept)) {
            qInfo().noquote() << "cannot keep" << QDir::toNativeSeparators(at(root, path)) << "as"
                              << QDir::toNativeSeparators(at(root, kept));
            return false;
        }
        qInfo().noquote() << "kept the user's" << QDir::toNativeSeparators(at(root, path)) << "as"
                          << QDir::toNativeSeparators(at(root, kept));
    }
    for (int i = 0; i < plan.setAside.size(); ++i) {
        const QString &path = plan.setAside.at(i);
        reached("set-aside");
        if (!move(path, asideBelow + QLatin1Char('/') + asideName(i))) {
            qInfo().noquote() << "cannot set aside" << QDir::toNativeSeparators(at(root, path));
            return false;
        }
        qDebug().noquote() << "set aside" << QDir::toNativeSeparators(at(root, path));
    }
    for (const QString &folder : moves.madeFolders) {
        reached("make-folder");
        if (!makeFolder(folder)) {
            qInfo().noquote() << "cannot make the folder"
                              << QDir::toNativeSeparators(at(root, folder));
            return false;
        }
    }
    for (const QString &folder : moves.wholeFolders) {
        reached("place");
        if (!move(stagingBelow + QLatin1Char('/') + folder, folder)) {
            qInfo().noquote() << "cannot move the folder"
                              << QDir::toNativeSeparators(at(root, folder)) << "into place";
            return false;
        }
        if (placed) {
            placed(moves.contents.value(folder).files.size());
        }
    }
    for (const RecordedFile &file : moves.singleFiles) {
        reached("place");
        if (!move(stagingBelow + QLatin1Char('/') + file.path, file.path)) {
            qInfo().noquote() << "cannot move" << QDir::toNativeSeparators(at(root, file.path))
                              << "into place";
            return false;
        }
        if (placed) {
            placed(1);
        }
    }
    // Modes last, deepest first: a folder the package makes read-only is
    // filled before it becomes so. A folder moved in whole has its mode.
    QStringList made = moves.madeFolders;
    std::stable_sort(made.begin(), made.end(), depthFirst);
    for (const QString &folder : made) {
        const platform::FolderHandle parent = folderOf(folder);
        if (!parent.valid() || !parent.setFolderMode(nameOf(folder), modeBits(QFile::permissions(
                                                                         at(staging, folder))))) {
            qInfo().noquote() << "cannot set the mode of"
                              << QDir::toNativeSeparators(at(root, folder));
            return false;
        }
    }
    return true;
}
