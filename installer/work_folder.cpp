/*
 * Prepares a new folder beside its target, swaps it in by renaming, and clears up after runs that
 * were interrupted. create makes a marked staging folder, swapIn sets the old target aside and
 * moves the staging folder into its place, carryOver then brings entries over from the old folder,
 * and finish deletes that one. discard, which the destructor also calls, undoes a create that was
 * not swapped in. Leftovers are recognised by name and marker together, and a lock file shows
 * whether their run is still alive. WorkFolder holds a run's temporary folder and that lock.
 */
#include "installer/install_staging.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "installer/entry_modes.h"
#include "installer/remove_file.h"
#include "platform/file_modes.h"

namespace {

// One marker per kind of folder; its name and content both must match.
struct Marker {
    const char *fileName;
    // Ends with a line break, which separates it from the owner's lock path in the file.
    const char *content;
};
const Marker kStagingMarker{".orvexa_setup-staging.marker", "orvexa_setup staging folder\n"};
const Marker kSetAsideMarker{".orvexa_setup-set-aside.marker", "orvexa_setup set-aside folder\n"};
const Marker kWorkMarker{".orvexa_setup-work.marker", "orvexa_setup work folder\n"};

const char *const kStagingInfix = ".orvexa-new-";
const char *const kSetAsideInfix = ".orvexa-old-";
const char *const kWorkPrefix = "orvexa_setup-";

QString markerPath(const QString &dir, const Marker &marker) {
    return dir + QLatin1Char('/') + QLatin1String(marker.fileName);
}

// The marker's content: its fixed text, then the lock file of the run that
// owns the folder, by which a later run tells whether that one still runs.
bool writeMarker(const QString &dir, const Marker &marker, const QString &ownerLock = QString()) {
    QFile file(markerPath(dir, marker));
    const QByteArray content = QByteArray(marker.content) + ownerLock.toUtf8();
    // The flush makes a write error, such as a full disk, show here instead of being lost when the
    // file closes.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size() && file.flush();
}

// Limits how much of a file that merely has a marker's name is read into memory.
constexpr qint64 kMaxMarkerSize = 8192;

bool hasMarker(const QString &dir, const Marker &marker, QString *ownerLock = nullptr) {
    const QString path = markerPath(dir, marker);
    // A link does not count as a marker, because its content would belong to a file elsewhere.
    if (QFileInfo(path).isSymLink()) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMarkerSize) {
        return false;
    }
    const QByteArray content = file.readAll();
    // Content shorter than the fixed text gives an empty owner here, and the startsWith test then
    // rejects it. A valid owner is a single line, or empty when the marker names no lock.
    const QByteArray owner = content.mid(int(qstrlen(marker.content)));
    if (!content.startsWith(marker.content) || owner.contains('\n') || owner.contains('\0')) {
        return false;
    }
    if (ownerLock) {
        *ownerLock = QString::fromUtf8(owner);
    }
    return true;
}

// True while the run that holds the lock file at path is alive. A missing
// lock file, or one whose process has gone, tells of a run that ended.
bool ownerAlive(const QString &lockPath) {
    if (lockPath.isEmpty() || !QFileInfo::exists(lockPath)) {
        return false;
    }
    QLockFile probe(lockPath);
    // 0 turns off expiry by age, so the lock of a long run is never taken over just for being old.
    // QLockFile still takes over a lock whose process on this machine is gone.
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    // Held, or cannot be told: leave the folder alone.
    return true;
}

bool isMarkerName(const QString &name) {
    for (const Marker *marker : {&kStagingMarker, &kSetAsideMarker, &kWorkMarker}) {
        if (name == QLatin1String(marker->fileName)) {
            return true;
        }
    }
    return false;
}

// Six letters or digits, the form that the pattern in removeLeftoversBeside expects after the
// infix.
QString randomSuffix() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i) {
        suffix += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
    }
    return suffix;
}

// "<parent>/.<name><infix>" for the target "<parent>/<name>".
QString besidePrefix(const QString &targetDir, const char *infix) {
    // The folder lies in the target's own parent, so moving it into place is normally a rename
    // within one file system and copies nothing.
    const QFileInfo target(targetDir);
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1String(infix);
}

// Renames a file or folder. On Windows a rename fails for as long as some
// process (a virus scanner looking at new files, an ended program going
// away) holds a file inside open, so a failed rename is tried again for a
// few seconds.
bool renameSoon(const QString &from, const QString &to) {
    constexpr int kAttempts = 15;
    constexpr int kWaitMilliseconds = 200;
    for (int attempt = 1;; ++attempt) {
        if (QDir().rename(from, to)) {
            return true;
        }
        // Waiting cannot help once the source is gone or the destination is taken, so those cases
        // end at once. Otherwise 15 attempts with 14 pauses of 200 ms wait about 2.8 seconds.
        if (attempt == kAttempts || !QFileInfo::exists(from) || QFileInfo::exists(to)) {
            return false;
        }
        QThread::msleep(kWaitMilliseconds);
    }
}

// QFileInfo::exists follows links and reports a dangling one as missing, yet its name is taken,
// hence the second test.
bool exists(const QFileInfo &info) {
    return info.exists() || info.isSymLink();
}

// Deletes a tree without following links; directories the old tree made
// read-only are opened up first.
bool removeTree(const QString &path) {
    const QFileInfo info(path);
    // A link to a directory is removed as a link, so the tree it points to stays untouched.
    if (info.isSymLink() || !info.isDir()) {
        return removeFile(path);
    }
    // Deleting entries needs write and search permission on the directory that holds them, so this
    // must come before the listing.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOwner | QFile::WriteOwner |
                                    QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                                    QFile::ExeUser);
    bool removed = true;
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // The call stands left of && so that one entry that cannot be deleted does not keep the
        // others from being tried.
        removed = removeTree(entry.absoluteFilePath()) && removed;
    }
    return QDir().rmdir(path) && removed;
}

// Deletes a marked folder with its marker last, so that a run killed while
// deleting leaves a folder that is still recognisable.
void removeMarkedFolder(const QString &dir, const Marker &marker) {
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                          QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName() != QLatin1String(marker.fileName)) {
            removeTree(entry.absoluteFilePath());
        }
    }
    QFile::remove(markerPath(dir, marker));
    if (!QDir().rmdir(dir)) {
        qDebug() << "cannot remove" << dir;
    }
}

QStringList namesIn(const QString &dir, QDir::Filters filters) {
    return QDir(dir).entryList(filters | QDir::NoDotAndDotDot);
}

// The entries of `from` that carryOver moves to `to`.
void carry(const QString &from, const QString &to, StagingArea::Keep keep, bool top) {
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System;
    QStringList names = namesIn(from, all);
    // Without the Hidden and System filters: on Linux this leaves out names that begin with a dot,
    // for example.
    const QStringList visible = namesIn(from, QDir::AllEntries);
    if (keep == StagingArea::Keep::WhatRemovalKeeps) {
        // The removal deletes what a plain listing shows and keeps the rest;
        // it descends into the directories it shows.
        for (const QString &name : visible) {
            // For a folder with ".cfg", "a.txt" and "data/.x", this leaves ".cfg" to be moved;
            // "a.txt" stays behind, and the last loop enters "data" and moves ".x".
            names.removeAll(name);
        }
    }
    for (const QString &name : names) {
        // Markers lie directly in the marked folder, so deeper down a file of the same name is
        // ordinary content and is carried.
        if (top && isMarkerName(name)) {
            continue;
        }
        const QString source = from + QLatin1Char('/') + name;
        const QString dest = to + QLatin1Char('/') + name;
        const QFileInfo sourceInfo(source);
        const QFileInfo destInfo(dest);
        // What the new folder already has wins; an old entry moves only to a free name. mkpath is
        // called just before a move, so no empty directories appear in the new folder.
        if (!exists(destInfo)) {
            QDir().mkpath(to);
            if (!QDir().rename(source, dest)) {
                qDebug() << "cannot keep" << source;
            }
        } else if (sourceInfo.isDir() && !sourceInfo.isSymLink() && destInfo.isDir() &&
                   !destInfo.isSymLink()) {
            // Both sides have this directory, so the two are merged. In the removal mode names
            // holds just entries that a removal would keep whole, so everything below them that
            // has no replacement is carried.
            carry(source, dest, StagingArea::Keep::EverythingNotReplaced, false);
        }
    }
    if (keep == StagingArea::Keep::WhatRemovalKeeps) {
        for (const QString &name : visible) {
            const QFileInfo info(from + QLatin1Char('/') + name);
            if (info.isDir() && !info.isSymLink()) {
                carry(info.absoluteFilePath(), to + QLatin1Char('/') + name, keep, false);
            }
        }
    }
}

}  // namespace

StagingArea::~StagingArea() {
    // Does nothing after a successful swapIn. A folder still set aside is left on disk, where
    // removeLeftoversBeside of a later run finds it by its marker.
    discard();
}

StagingArea::Result StagingArea::create(const QString &target, const QString &ownerLock) {
    owner = ownerLock;
    targetDir = QDir::cleanPath(target);
    const QFileInfo info(targetDir);
    // isDir follows links, so a link to a directory is accepted as a target, while a file or a
    // dangling link is refused.
    if (exists(info) && !info.isDir()) {
        return Result::TargetNotADirectory;
    }
    // The parents that do not exist yet are created, and removed again on
    // failure.
    QString missing;
    // Climbs to the first existing folder and remembers the topmost missing one. For /opt/a/b/app
    // with just /opt present, missing ends as /opt/a. The test against the parent ends the loop at
    // the root.
    for (QString dir = info.absolutePath(); !QFileInfo::exists(dir);) {
        missing = dir;
        const QString parent = QFileInfo(dir).absolutePath();
        if (parent == dir) {
            break;
        }
        dir = parent;
    }
    if (!QDir().mkpath(info.absolutePath())) {
        return Result::CannotCreate;
    }
    firstCreatedParent = missing;

    QTemporaryDir staging(besidePrefix(targetDir, kStagingInfix) + QStringLiteral("XXXXXX"));
    if (!staging.isValid()) {
        discard();
        return Result::CannotCreate;
    }
    // From here on discard is in charge of deleting the folder, not the QTemporaryDir.
    staging.setAutoRemove(false);
    stagingDir = staging.path();
    // QTemporaryDir makes a folder that its owner alone can enter. This one becomes the target, so
    // it gets a mode worked out from the process's file creation mask.
    if (!writeMarker(stagingDir, kStagingMarker, owner) ||
        !QFile::setPermissions(stagingDir,
                               entrymodes::directoryMode(0, platform::fileCreationMask()))) {
        discard();
        return Result::CannotCreate;
    }
    return Result::Ok;
}

void StagingArea::discard() {
    if (!stagingDir.isEmpty()) {
        removeMarkedFolder(stagingDir, kStagingMarker);
        stagingDir.clear();
    }
    if (!firstCreatedParent.isEmpty()) {
        // Only folders left empty go: rmpath stops at the first that is not.
        const QString parent = QFileInfo(targetDir).absolutePath();
        // Goes upwards from the target's parent: with /opt/a created first, it removes /opt/a/b,
        // then /opt/a, and stops there.
        for (QString dir = parent;; dir = QFileInfo(dir).absolutePath()) {
            if (!QDir().rmdir(dir) || dir == firstCreatedParent) {
                break;
            }
        }
        firstCreatedParent.clear();
    }
}

bool StagingArea::swapIn() {
    const QFileInfo old(targetDir);
    if (exists(old)) {
        // The marker goes in before the rename, so the folder can be recognised from the moment it
        // has its set-aside name. If the run is killed between the two renames,
        // removeLeftoversBeside can put it back.
        if (!writeMarker(targetDir, kSetAsideMarker, owner)) {
            QFile::remove(markerPath(targetDir, kSetAsideMarker));
            qDebug() << "cannot mark" << targetDir;
            return false;
        }
        const QString prefix = besidePrefix(targetDir, kSetAsideInfix);
        QString aside = prefix + randomSuffix();
        while (exists(QFileInfo(aside))) {
            aside = prefix + randomSuffix();
        }
        if (!renameSoon(targetDir, aside)) {
            aside.clear();
        }
        if (aside.isEmpty()) {
            QFile::remove(markerPath(targetDir, kSetAsideMarker));
            qDebug() << "cannot set aside" << targetDir;
            return false;
        }
        setAsideDir = aside;
    }
    // The target's name is free by now. If this rename fails, the old folder returns to its name
    // and loses its marker, while stagingDir stays set so that discard still deletes the new one.
    if (!renameSoon(stagingDir, targetDir)) {
        qDebug() << "cannot move" << stagingDir << "to" << targetDir;
        if (!setAsideDir.isEmpty()) {
            if (renameSoon(setAsideDir, targetDir)) {
                QFile::remove(markerPath(targetDir, kSetAsideMarker));
            } else {
                qDebug() << "cannot put back" << setAsideDir;
            }
            // If putting it back failed, the folder stays on disk with its marker, and finish will
            // not delete it.
            setAsideDir.clear();
        }
        return false;
    }
    // Both are cleared so that a later discard touches neither the folder now in place nor the
    // parents made for it.
    stagingDir.clear();
    firstCreatedParent.clear();
    QFile::remove(markerPath(targetDir, kStagingMarker));
    return true;
}

void StagingArea::carryOver(Keep keep) {
    // Belongs between swapIn and finish: before, nothing is set aside, and afterwards the old
    // files are gone. On a first installation it does nothing.
    if (!setAsideDir.isEmpty()) {
        carry(setAsideDir, targetDir, keep, true);
    }
}

void StagingArea::finish() {
    if (!setAsideDir.isEmpty()) {
        removeMarkedFolder(setAsideDir, kSetAsideMarker);
        setAsideDir.clear();
    }
}

void removeLeftoversBeside(const QString &targetDir) {
    const QFileInfo target(QDir::cleanPath(targetDir));
    const QString parent = target.absolutePath();
    // The first group is the original name and the second the kind: ".app.orvexa-old-x7Kp2Q" gives
    // "app" and ".orvexa-old-". The name is not compared with targetDir, so leftovers of other
    // targets in the same parent are handled too.
    static const QRegularExpression leftover(
        QStringLiteral("^\\.(.+)(\\.orvexa-new-|\\.orvexa-old-)[A-Za-z0-9]{6}$"));
    const QFileInfoList entries =
        QDir(parent).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch match = leftover.match(entry.fileName());
        if (!match.hasMatch() || entry.isSymLink()) {
            continue;
        }
        const QString path = entry.absoluteFilePath();
        QString ownerLock;
        // A staging folder never reached its target's name, so it is simply deleted once its owner
        // has ended.
        if (match.captured(2) == QLatin1String(kStagingInfix)) {
            if (hasMarker(path, kStagingMarker, &ownerLock) && !ownerAlive(ownerLock)) {
                qDebug() << "removing the staging folder of an earlier run" << path;
                removeMarkedFolder(path, kStagingMarker);
            }
            continue;
        }
        if (!hasMarker(path, kSetAsideMarker, &ownerLock) || ownerAlive(ownerLock)) {
            continue;
        }
        const QString original = parent + QLatin1Char('/') + match.captured(1);
        // Nothing at the original name means that the run ended between the two renames of swapIn,
        // so the old folder gets its name back.
        if (!exists(QFileInfo(original)) && QDir().rename(path, original)) {
            qDebug() << "putting back the folder an earlier run set aside" << original;
            QFile::remove(markerPath(original, kSetAsideMarker));
        } else {
            qDebug() << "removing the folder an earlier run set aside" << path;
            removeMarkedFolder(path, kSetAsideMarker);
        }
    }
}

bool WorkFolder::create(const QString &tempDir) {
    QTemporaryDir work(tempDir + QLatin1Char('/') + QLatin1String(kWorkPrefix) +
                       QStringLiteral("XXXXXX"));
    if (!work.isValid()) {
        return false;
    }
    auto runLock = std::make_unique<QLockFile>(work.path() + QStringLiteral("/run.lock"));
    runLock->setStaleLockTime(0);
    // The lock is taken before the marker is written, so another run that finds the marker also
    // finds the lock held and leaves the folder alone.
    if (!runLock->tryLock(0) || !writeMarker(work.path(), kWorkMarker)) {
        return false;  // removed with the QTemporaryDir
    }
    work.setAutoRemove(false);
    dir = work.path();
    lock = std::move(runLock);
    return true;
}

QString WorkFolder::lockPath() const {
    // Empty until create has succeeded; ownerAlive takes an empty path for a run that has ended.
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/run.lock");
}

WorkFolder::~WorkFolder() {
    if (!dir.isEmpty()) {
        // Unlocking closes and removes the lock file first, since Windows does not delete a file
        // that is still open.
        lock->unlock();
        removeMarkedFolder(dir, kWorkMarker);
    }
}

void removeLeftoverWorkFolders(const QString &tempDir) {
    static const QRegularExpression work(
        QStringLiteral("^%1[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(kWorkPrefix)));
    const QFileInfoList entries =
        QDir(tempDir).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        // Name, marker and lock must all agree before anything is deleted. The lock path is built
        // from the folder itself, so the marker needs no owner line here.
        if (!entry.isSymLink() && work.match(entry.fileName()).hasMatch() &&
            hasMarker(path, kWorkMarker) && !ownerAlive(path + QStringLiteral("/run.lock"))) {
            qDebug() << "removing the temporary files of an earlier run" << path;
            removeMarkedFolder(path, kWorkMarker);
        }
    }
}
