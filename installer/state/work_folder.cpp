/*
 * Makes a run's temporary work folder and clears up what runs that ended early left behind. A
 * leftover is touched only when its name fits the pattern, its marker holds the expected text and
 * no living run holds its lock. Staging and set-aside folders name their owner's lock file in the
 * marker, while a work folder holds its lock itself as run.lock. Leftover staging and work folders
 * are deleted; a set-aside folder is never deleted, only renamed back when its old name is free.
 */
#include "installer/state/work_folder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "installer/state/owned_paths.h"

namespace {

// One marker per kind of folder; its name and content both must match.
struct Marker {
    const char *fileName;
    const char *content;
};
const Marker kStagingMarker{".orvexa_setup-staging.marker", "orvexa_setup staging folder\n"};
const Marker kSetAsideMarker{".orvexa_setup-set-aside.marker", "orvexa_setup set-aside folder\n"};
const Marker kWorkMarker{".orvexa_setup-work.marker", "orvexa_setup work folder\n"};

const char *const kStagingInfix = ".orvexa-new-";
const char *const kWorkPrefix = "orvexa_setup-";

QString markerPath(const QString &dir, const Marker &marker) {
    return dir + QLatin1Char('/') + QLatin1String(marker.fileName);
}

// The marker's content: its fixed text, then the lock file of the run that
// owns the folder, by which a later run tells whether that one still runs.
bool writeMarker(const QString &dir, const Marker &marker, const QString &ownerLock = QString()) {
    QFile file(markerPath(dir, marker));
    const QByteArray content = QByteArray(marker.content) + ownerLock.toUtf8();
    // A short write counts as failure, since a cut marker would not be recognised later.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size() && file.flush();
}

constexpr qint64 kMaxMarkerSize = 8192;

bool hasMarker(const QString &dir, const Marker &marker, QString *ownerLock = nullptr) {
    const QString path = markerPath(dir, marker);
    // A link could lead to a marker that belongs to another folder, so only a real file inside
    // this one counts.
    if (QFileInfo(path).isSymLink()) {
        return false;
    }
    QFile file(path);
    // The size limit keeps a large file that happens to bear the marker's name from being read
    // into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMarkerSize) {
        return false;
    }
    const QByteArray content = file.readAll();
    const QByteArray owner = content.mid(int(qstrlen(marker.content)));
    // What follows the fixed text must be a single line. It may be empty, as in a work folder's
    // marker, and then no owner is named.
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
    // An empty path, from a marker that names no owner, also counts as a run that has ended.
    if (lockPath.isEmpty() || !QFileInfo::exists(lockPath)) {
        return false;
    }
    QLockFile probe(lockPath);
    // With 0 a lock is never taken for stale because of its age, so a long run keeps its folder;
    // QLockFile still notices when the process that held it has gone.
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        // Getting the lock proves that nobody holds it. It was taken only as a test, so it is
        // released at once.
        probe.unlock();
        return false;
    }
    // Held, or cannot be told: leave the folder alone.
    return true;
}

bool exists(const QFileInfo &info) {
    // QFileInfo::exists follows links and is false for a broken one, yet such a link still
    // occupies the name.
    return info.exists() || info.isSymLink();
}

// Deletes a marked folder with its marker last, so that a run killed while
// deleting leaves a folder that is still recognisable.
void removeMarkedFolder(const QString &dir, const Marker &marker) {
    // Hidden and System are needed to list every entry, broken links on Unix among them; one left
    // out would make the final rmdir fail.
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                          QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName() != QLatin1String(marker.fileName)) {
            removeOwnTree(entry.absoluteFilePath());
        }
    }
    QFile::remove(markerPath(dir, marker));
    if (!QDir().rmdir(dir)) {
        qDebug() << "cannot remove" << dir;
    }
}

}  // namespace

void removeLeftoversBeside(const QString &targetDir) {
    const QFileInfo target(QDir::cleanPath(targetDir));
    const QString parent = target.absolutePath();
    // ".app.orvexa-new-a1B2c3" gives "app" as the first capture, the original folder's name, and
    // ".orvexa-new-" as the second, which tells staging from set-aside.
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
        // Put back only when nothing, not even a broken link, has taken the old name, so a folder
        // installed there since is not disturbed.
        if (!exists(QFileInfo(original)) && QDir().rename(path, original)) {
            qDebug() << "putting back the folder an earlier run set aside" << original;
            // The marker goes only after the rename has succeeded; a folder that could not be put
            // back keeps it and is recognised by the next run.
            QFile::remove(markerPath(original, kSetAsideMarker));
        } else {
            qInfo() << "leaving the folder an earlier run set aside where it is:" << path;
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
    // A run may outlast QLockFile's default stale time of 30 seconds; with 0 another run cannot
    // take the lock over because of its age.
    runLock->setStaleLockTime(0);
    // The lock comes before the marker: a folder that already bore the marker but was not yet
    // locked would look like a leftover to another run. On failure runLock is destroyed before
    // work, so the lock file is released before the folder is deleted.
    if (!runLock->tryLock(0) || !writeMarker(work.path(), kWorkMarker)) {
        return false;  // removed with the QTemporaryDir
    }
    // From here on the destructor deletes the folder instead of QTemporaryDir. dir is set only on
    // success, together with lock.
    work.setAutoRemove(false);
    dir = work.path();
    lock = std::move(runLock);
    return true;
}

QString WorkFolder::lockPath() const {
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/run.lock");
}

WorkFolder::~WorkFolder() {
    // An empty dir means that create() never succeeded, and lock is then null.
    if (!dir.isEmpty()) {
        // Released before deleting, because Windows does not delete a lock file that is still held
        // open.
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
        // The lock's path comes from the folder, not from the marker, since create() writes the
        // work marker without an owner.
        if (!entry.isSymLink() && work.match(entry.fileName()).hasMatch() &&
            hasMarker(path, kWorkMarker) && !ownerAlive(path + QStringLiteral("/run.lock"))) {
            qDebug() << "removing the temporary files of an earlier run" << path;
            removeMarkedFolder(path, kWorkMarker);
        }
    }
}
