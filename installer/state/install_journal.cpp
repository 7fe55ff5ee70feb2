#include "installer/state/install_journal.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <libdeflate.h>

#include "installer/apply/registration.h"
#include "installer/state/install_lock.h"
#include "installer/state/install_record.h"
#include "installer/state/kept_files.h"
#include "installer/state/owned_paths.h"
#include "installer/state/product_paths.h"
#include "installer/state/protected_dirs.h"
#include "platform/account.h"
#include "platform/file_system.h"
#include "platform/removal_at_restart.h"

namespace {

struct KindName {
    InstallJournal::Kind kind;
    const char *name;
};
const KindName kKindNames[] = {
    {InstallJournal::Kind::Begin, "begin"},
    {InstallJournal::Kind::MakeDir, "mkdir"},
    {InstallJournal::Kind::RunFolder, "run"},
    {InstallJournal::Kind::SetAside, "aside"},
    {InstallJournal::Kind::Place, "place"},
    {InstallJournal::Kind::PlaceFolder, "placefolder"},
    {InstallJournal::Kind::Registration, "registration"},
    {InstallJournal::Kind::Remove, "remove"},
    {InstallJournal::Kind::RemoveDir, "rmdir"},
    {InstallJournal::Kind::Commit, "commit"},
    {InstallJournal::Kind::Keep, "keep"},
    {InstallJournal::Kind::Unregister, "unregister"},
};
constexpr int kFieldCount = 7;
// A journal names a product's files a few times over: far below this.
constexpr qint64 kMaxJournalSize = 256 << 20;

quint32 crcOf(const QByteArray &bytes) {
    return libdeflate_crc32(0, bytes.constData(), std::size_t(bytes.size()));
}

QByteArray lineOf(const InstallJournal::Step &step) {
    QByteArray line;
    for (const KindName &known : kKindNames) {
        if (known.kind == step.kind) {
            line = known.name;
        }
    }
    line += '\t' + escapeField(step.root);
    line += '\t' + escapeField(step.path);
    line += '\t' + escapeField(step.other);
    line += '\t' + QByteArray::number(step.size);
    line += '\t' + QByteArray::number(step.crc, 16);
    line += '\t' + step.data.toBase64();
    return line + "\t#" + QByteArray::number(crcOf(line), 16) + '\n';
}

bool stepOf(const QByteArray &line, InstallJournal::Step *step) {
    const int mark = line.lastIndexOf("\t#");
    if (mark < 0) {
        return false;
    }
    bool ok = false;
    const quint32 crc = line.mid(mark + 2).toUInt(&ok, 16);
    const QByteArray body = line.left(mark);
    if (!ok || crc != crcOf(body)) {
        return false;
    }
    const QList<QByteArray> fields = body.split('\t');
    if (fields.size() != kFieldCount) {
        return false;
    }
    bool known = false;
    for (const KindName &kind : kKindNames) {
        if (fields.at(0) == kind.name) {
            step->kind = kind.kind;
            known = true;
        }
    }
    bool sizeOk = false;
    bool crcOk = false;
    step->size = fields.at(4).toLongLong(&sizeOk);
    step->crc = fields.at(5).toUInt(&crcOk, 16);
    step->data = QByteArray::fromBase64(fields.at(6));
    return known && sizeOk && crcOk && unescapeField(fields.at(1), &step->root) &&
           unescapeField(fields.at(2), &step->path) && unescapeField(fields.at(3), &step->other);
}

bool isClean(const QString &path) {
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path &&
           !path.contains(QLatin1Char('\\'));
}

// path lies strictly inside dir, by name: the parts below dir stay below it.
bool isInside(const QString &path, const QString &dir) {
    return isClean(path) && isClean(dir) && path.startsWith(dir + QLatin1Char('/')) &&
           isPlainRelativePath(path.mid(dir.size() + 1));
}

bool isCleanAndSameOrAbove(const QString &dir, const QString &path) {
    return isClean(dir) && isSameOrAbove(dir, path);
}

QString relativeTo(const QString &root, const QString &path) {
    return path == root ? QString() : path.mid(root.size() + 1);
}

QString parentOf(const QString &relative) {
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

bool containsFiles(const QString &dir) {
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                          QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (platform::entryKind(systemPath(entry.filePath())) != platform::EntryKind::Directory ||
            containsFiles(entry.filePath())) {
            return true;
        }
    }
    return false;
}

// A file of the installation, as the step names it: still a plain file in
// its place, with the size (and content) it had when it was placed.
bool stillOurs(const InstallJournal::Step &step, bool checkContent) {
    InstallRoot root(step.root);
    if (root.inspect(relativeTo(step.root, step.path)) != InstallRoot::Place::File) {
        return false;
    }
    if (step.size < 0) {
        return true;
    }
    if (QFileInfo(step.path).size() != step.size) {
        return false;
    }
    quint32 crc = 0;
    return !checkContent || (fileCrc32(step.path, &crc) && crc == step.crc);
}

bool undoPlace(const InstallJournal::Step &step) {
    if (platform::entryKind(systemPath(step.path)) == platform::EntryKind::Missing) {
        return true;  // never placed, or already taken back
    }
    if (!stillOurs(step, false) ||
        platform::entryKind(systemPath(step.other)) != platform::EntryKind::Missing) {
        qDebug() << "not taking back" << step.path << "which is not what was placed there";
        return true;
    }
    const QString from = relativeTo(step.root, step.path);
    const QString to = relativeTo(step.root, step.other);
    if (makeFoldersBelow(step.root, parentOf(to)) &&
        moveBelow(step.root, from, to) == MoveResult::Moved) {
        return true;
    }
    // Deleting the copy is as good: the staged file was the only other one.
    qDebug() << "cannot move back" << step.path << "; deleting the new file";
    return removeFileBelow(step.root, from);
}

// The folder moved in whole: what it held is deleted in place (the staged
// copy was the only other one), and what was put there since stays.
bool undoPlaceFolder(const InstallJournal::Step &step) {
    if (platform::entryKind(systemPath(step.path)) == platform::EntryKind::Missing) {
        return true;  // never placed, or already taken back
    }
    PlacedFolder placed;
    const QString folder = relativeTo(step.root, step.path);
    if (!readPlacedFolder(step.data, &placed) ||
        InstallRoot(step.root).inspect(folder) != InstallRoot::Place::Directory ||
        entryIdentityOf(step.path) != placed.identity) {
        qDebug() << "not taking back" << step.path << "which is not the folder placed there";
        return true;
    }
    bool undone = true;
    for (const auto &file : placed.files) {
        InstallJournal::Step placedFile;
        placedFile.root = step.root;
        placedFile.path = step.path + QLatin1Char('/') + file.first;
        placedFile.size = file.second;
        if (stillOurs(placedFile, false)) {
            undone = removeFileBelow(step.root, folder + QLatin1Char('/') + file.first) && undone;
        }
    }
    // Listed parents first: the deepest go first.
    for (auto inside = placed.folders.crbegin(); inside != placed.folders.crend(); ++inside) {
        removeFolderBelow(step.root, folder + QLatin1Char('/') + *inside);
    }
    removeFolderBelow(step.root, folder);
    return undone;
}

bool undoSetAside(const InstallJournal::Step &step) {
    if (platform::entryKind(systemPath(step.other)) == platform::EntryKind::Missing) {
        return true;  // never set aside, or already back
    }
    InstallRoot root(step.root);
    if (step.kind == InstallJournal::Kind::Keep &&
        root.inspect(relativeTo(step.root, step.other)) != InstallRoot::Place::File) {
        qDebug() << "not putting back" << step.other << "which is no longer a plain file there";
        return false;
    }
    const QString relative = relativeTo(step.root, step.path);
    const InstallRoot::Place place = root.inspect(relative);
    if (place != InstallRoot::Place::Missing) {
        qDebug() << "cannot put back" << step.other << ":" << step.path << "is taken";
        return false;
    }
    if (!makeFoldersBelow(step.root, parentOf(relative)) ||
        moveBelow(step.root, relativeTo(step.root, step.other), relative) != MoveResult::Moved) {
        qDebug() << "cannot put back" << step.other << "to" << step.path;
        return false;
    }
    return true;
}

// Only when empty: anything put there since stays. Inside the installation
// folder through its handle; the folder itself and those above it by path
// (rmdir never follows a link).
bool undoMakeDir(const InstallJournal::Step &step, const QString &root) {
    if (isInside(step.path, root)) {
        removeFolderBelow(root, relativeTo(root, step.path));
    } else if (platform::entryKind(systemPath(step.path)) == platform::EntryKind::Directory &&
               !isProtectedDir(step.path)) {
        QDir().rmdir(step.path);
    }
    return true;
}

// Everything in the run's folder is the installer's own, but for files that
// are still set aside: those are the user's until they are back in place.
bool undoRunFolder(const InstallJournal::Step &step) {
    const QString aside = step.path + QStringLiteral("/aside");
    if (containsFiles(aside)) {
        qDebug() << "keeping" << aside << "which still holds files set aside";
        return false;
    }
    removeOwnTree(step.path);
    return true;
}

bool undo(const InstallJournal::Step &step, const QString &root, bool ownRegistration) {
    switch (step.kind) {
        case InstallJournal::Kind::Place:
            return undoPlace(step);
        case InstallJournal::Kind::PlaceFolder:
            return undoPlaceFolder(step);
        case InstallJournal::Kind::SetAside:
        case InstallJournal::Kind::Keep:
            return undoSetAside(step);
        case InstallJournal::Kind::MakeDir:
            return undoMakeDir(step, root);
        case InstallJournal::Kind::RunFolder:
            return undoRunFolder(step);
        case InstallJournal::Kind::Registration:
            if (!ownRegistration) {
                qInfo() << "the interrupted run's shortcuts and entries are another account's:"
                           " only its own run can put them back";
                return true;
            }
            return restoreRegistration(step.data);
        default:
            return true;  // nothing was changed by these before the commit
    }
}

// The executable is a plain file name: it names icons and an autorun value.
bool readUnregistration(const QByteArray &data, QString *productName, QString *exeName,
                        QStringList *registered) {
    const QList<QByteArray> fields = data.split('\n');
    if (fields.size() < 2 || !unescapeField(fields.at(0), productName) ||
        !product::nameProblem(*productName).isNull() || !unescapeField(fields.at(1), exeName) ||
        (!exeName->isEmpty() &&
         (!isPlainRelativePath(*exeName) || exeName->contains(QLatin1Char('/'))))) {
        return false;
    }
    for (int i = 2; i < fields.size(); ++i) {
        QString item;
        if (!unescapeField(fields.at(i), &item)) {
            return false;
        }
        if (!item.isEmpty()) {
            *registered << item;
        }
    }
    return true;
}

enum class Removal { Gone, Removed, Kept, Failed };

Removal removeAfterCommit(const InstallJournal::Step &step) {
    if (platform::entryKind(systemPath(step.path)) == platform::EntryKind::Missing) {
        return Removal::Gone;
    }
    if (!stillOurs(step, true)) {
        qInfo().noquote() << "keeping" << QDir::toNativeSeparators(step.path)
                          << ": it changed since it was installed";
        return Removal::Kept;
    }
    qDebug().noquote() << "removing" << QDir::toNativeSeparators(step.path);
    if (!removeFileBelow(step.root, relativeTo(step.root, step.path))) {
        qInfo().noquote() << "cannot remove" << QDir::toNativeSeparators(step.path)
                          << (step.path == maintenanceCopyPath(step.root)
                                  ? "now: it is running"
                                  : "; a later run will try again");
        return Removal::Failed;
    }
    return Removal::Removed;
}

void removeDirAfterCommit(const InstallJournal::Step &step) {
    const bool isRoot = step.path == step.root;
    InstallRoot root(step.root);
    const InstallRoot::Place place = root.inspect(relativeTo(step.root, step.path));
    if (place != InstallRoot::Place::Directory || (isRoot && isProtectedDir(step.path))) {
        return;
    }
    if (!step.other.isEmpty() && entryIdentityOf(step.path) != step.other) {
        qInfo().noquote() << "keeping the folder" << QDir::toNativeSeparators(step.path)
                          << ": it is not the one the installer made";
        return;
    }
    // The folder itself and those above it are no part of what the handle
    // reaches; rmdir removes only an empty folder and never follows a link.
    if (isRoot ? QDir().rmdir(step.path)
               : removeFolderBelow(step.root, relativeTo(step.root, step.path))) {
        qDebug() << "removed the folder" << step.path;
    }
}

// Checks what a journal's steps name, against its first step.
bool trustworthy(const QVector<InstallJournal::Step> &steps, QString *problem) {
    using Kind = InstallJournal::Kind;
    if (steps.isEmpty() || steps.first().kind != Kind::Begin || !isClean(steps.first().root) ||
        (!steps.first().path.isEmpty() && !isClean(steps.first().path))) {
        *problem = QStringLiteral("the journal does not begin with its folders");
        return false;
    }
    const QString root = steps.first().root;
    const QString previous = steps.first().path;
    static const QRegularExpression runName(QStringLiteral("^run-[A-Za-z0-9]{6}$"));
    QString run;
    for (int i = 0; i < steps.size(); ++i) {
        const InstallJournal::Step &step = steps.at(i);
        bool ok = true;
        const bool knownRoot = step.root == root || (!previous.isEmpty() && step.root == previous);
        switch (step.kind) {
            case Kind::Begin:
                ok = i == 0;
                break;
            case Kind::MakeDir:
                ok = isCleanAndSameOrAbove(step.path, root) || isInside(step.path, root);
                break;
            case Kind::RunFolder:
                ok = run.isEmpty() && isClean(step.path) &&
                     QFileInfo(step.path).path() == recordFolder(root) &&
                     runName.match(QFileInfo(step.path).fileName()).hasMatch();
                run = step.path;
                break;
            case Kind::SetAside:
                ok = !run.isEmpty() && step.root == root && isInside(step.path, root) &&
                     isInside(step.other, run + QStringLiteral("/aside"));
                break;
            case Kind::Place:
                ok = !run.isEmpty() && step.root == root && isInside(step.path, root) &&
                     isInside(step.other, run);
                break;
            case Kind::PlaceFolder: {
                PlacedFolder placed;
                ok = !run.isEmpty() && step.root == root && isInside(step.path, root) &&
                     isInside(step.other, run) && readPlacedFolder(step.data, &placed);
                break;
            }
            case Kind::Keep:
                ok = step.root == root && isInside(step.path, root) && isInside(step.other, root) &&
                     isKeptFolderName(
                         step.other.mid(root.size() + 1).section(QLatin1Char('/'), 0, 0)) &&
                     step.other.count(QLatin1Char('/')) > step.path.count(QLatin1Char('/'));
                break;
            case Kind::Registration:
                ok = !step.data.isEmpty();
                break;
            case Kind::Remove:
                // Unchecked removal (size -1) is for the installer's own files
                // only: the record and the maintenance copy.
                ok = knownRoot && isInside(step.path, step.root) &&
                     (step.size >= 0 || step.path == recordPath(step.root) ||
                      step.path == maintenanceCopyPath(step.root));
                break;
            case Kind::Unregister: {
                QString productName;
                QString exeName;
                QStringList registered;
                ok = readUnregistration(step.data, &productName, &exeName, &registered);
                break;
            }
            case Kind::RemoveDir:
                ok = (knownRoot && (step.path == step.root || isInside(step.path, step.root))) ||
                     (step.path == step.root &&
                      (isCleanAndSameOrAbove(step.root, root) ||
                       (!previous.isEmpty() && isCleanAndSameOrAbove(step.root, previous))));
                break;
            case Kind::Commit:
                break;
        }
        if (!ok) {
            *problem = QStringLiteral("the journal names a place it may not: %1").arg(step.path);
            return false;
        }
    }
    return true;
}

}  // namespace

QByteArray placedFolderData(const PlacedFolder &folder) {
    QByteArray data = folder.identity.toUtf8();
    for (const QString &inside : folder.folders) {
        data += "\n\t" + inside.toUtf8();
    }
    for (const auto &file : folder.files) {
        data += '\n' + QByteArray::number(file.second) + '\t' + file.first.toUtf8();
    }
    return data;
}

bool readPlacedFolder(const QByteArray &data, PlacedFolder *folder) {
    const QList<QByteArray> lines = data.split('\n');
    folder->identity = QString::fromUtf8(lines.first());
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const int tab = line.indexOf('\t');
        const QString path = QString::fromUtf8(line.mid(tab + 1));
        if (tab < 0 || !isPlainRelativePath(path)) {
            return false;
        }
        if (tab == 0) {
            folder->folders << path;
            continue;
        }
        bool ok = false;
        const qint64 size = line.left(tab).toLongLong(&ok);
        if (!ok || size < 0) {
            return false;
        }
        folder->files.append({path, size});
    }
    return !folder->identity.isEmpty();
}

InstallJournal::InstallJournal(QString file, QString trustFolder)
    : file(std::move(file)), trustFolder(std::move(trustFolder)) {}

bool InstallJournal::writtenByThisAccount() const {
    return written.isEmpty() || written.first().other.isEmpty() ||
           written.first().other == QString::fromStdWString(platform::currentAccount());
}

bool InstallJournal::committed() const {
    for (const Step &step : written) {
        if (step.kind == Kind::Commit) {
            return true;
        }
    }
    return false;
}

bool InstallJournal::write(const QVector<Step> &steps, Flush flush) {
    QByteArray text;
    for (const Step &step : steps) {
        text += lineOf(step);
    }
    const QString folder = QFileInfo(file).absolutePath();
    QDir().mkpath(folder);
    if (flush == Flush::WithNextWrite) {
        if (!platform::appendToFile(systemPath(file), text.toStdString())) {
            qDebug() << "cannot write the journal" << file;
            return false;
        }
        nameOnDisk = false;
        written += steps;
        return true;
    }
    // A journal created by a write that was not flushed has its name taken
    // to the disk by the first one that is.
    if (!platform::appendDurably(systemPath(file), text.toStdString()) ||
        (!nameOnDisk && !platform::flushFolder(systemPath(folder)))) {
        qDebug() << "cannot write the journal" << file;
        return false;
    }
    nameOnDisk = true;
    written += steps;
    return true;
}

bool InstallJournal::load(QString *problem) {
    written.clear();
    if (platform::entryKind(systemPath(file)) != platform::EntryKind::File) {
        *problem = QStringLiteral("no journal");
        return false;
    }
    // Only a journal nobody else could have written is acted on: the
    // installer may run with more rights than the user whose folder holds it.
    const QString folder = QFileInfo(file).absolutePath();
    const bool trusted =
        trustFolder.isEmpty()
            ? platform::writableOnlyByUser(systemPath(file)) &&
                  platform::writableOnlyByUser(systemPath(folder))
            : platform::writableOnlyByWritersOf(systemPath(file), systemPath(trustFolder)) &&
                  platform::writableOnlyByWritersOf(systemPath(folder), systemPath(trustFolder));
    if (!trusted) {
        *problem = QStringLiteral("the journal or its folder may be written by others");
        return false;
    }
    QFile journal(file);
    if (!journal.open(QIODevice::ReadOnly) || journal.size() > kMaxJournalSize) {
        *problem = QStringLiteral("the journal cannot be read");
        return false;
    }
    const QList<QByteArray> lines = journal.readAll().split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty()) {
            continue;
        }
        Step step;
        if (!stepOf(lines.at(i), &step)) {
            // A kill can cut the last line short; anywhere else the journal
            // was changed by something else.
            if (i >= lines.size() - 2) {
                break;
            }
            *problem = QStringLiteral("line %1 of the journal is damaged").arg(i + 1);
            return false;
        }
        written.append(step);
    }
    return trustworthy(written, problem);
}

bool InstallJournal::rollBack() {
    bool undone = true;
    const bool ownRegistration = writtenByThisAccount();
    for (int i = written.size() - 1; i >= 0; --i) {
        if (!undo(written.at(i), written.first().root, ownRegistration)) {
            undone = false;
        }
    }
    if (undone) {
        discard();
    }
    return undone;
}

int InstallJournal::complete(int *kept, QVector<Step> *notRemoved) {
    QString run;
    int removed = 0;
    int stayed = 0;
    QHash<QString, QVector<RecordedFile>> pending;  // by installation folder
    QVector<Step> failed;
    for (const Step &step : written) {
        if (step.kind == Kind::Remove) {
            const Removal removal = removeAfterCommit(step);
            removed += removal == Removal::Removed ? 1 : 0;
            stayed += removal == Removal::Kept ? 1 : 0;
            if (removal == Removal::Failed) {
                // The running maintenance copy is its uninstall's to remove
                // and no file of the record's: scheduled now, its removal at
                // restart could hit the copy of an installation made before
                // then.
                failed << step;
                if (step.path == maintenanceCopyPath(step.root)) {
                    continue;
                }
                if (platform::removeAtRestart(systemPath(step.path))) {
                    qInfo().noquote() << QDir::toNativeSeparators(step.path)
                                      << "is removed when the computer restarts";
                    failed.last().data = "restart";
                }
                pending[step.root].append({relativeTo(step.root, step.path), step.size, step.crc});
            }
        } else if (step.kind == Kind::RemoveDir) {
            removeDirAfterCommit(step);
        } else if (step.kind == Kind::RunFolder) {
            run = step.path;
        } else if (step.kind == Kind::Unregister) {
            QString productName;
            QString exeName;
            QStringList registered;
            if (!writtenByThisAccount()) {
                qInfo() << "the shortcuts and entries to remove are another account's: only its"
                           " own run can remove them";
            } else if (readUnregistration(step.data, &productName, &exeName, &registered)) {
                unregisterProduct(productName, exeName, registered);
            }
        }
    }
    if (!run.isEmpty()) {
        // Renamed first: a "done-" folder holds nothing anybody needs, so any
        // later run may delete it.
        const QString done =
            QFileInfo(run).path() + QStringLiteral("/done-") + QFileInfo(run).fileName().mid(4);
        QString gone = run;
        if (platform::entryKind(systemPath(run)) == platform::EntryKind::Directory &&
            platform::moveWithoutReplacing(systemPath(run), systemPath(done)) ==
                platform::Move::Moved) {
            gone = done;
        } else if (platform::entryKind(systemPath(run)) == platform::EntryKind::Missing) {
            gone = done;
        }
        // After the commit nothing in it is needed: what was set aside is the
        // previous version's own (the user's content was kept elsewhere).
        if (!removeOwnTree(gone)) {
            qDebug() << "cannot remove" << gone << "; a later installation will";
        }
    }
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
        if (!addPendingRemovals(it.key(), it.value())) {
            qInfo().noquote() << "the record in" << QDir::toNativeSeparators(it.key())
                              << "cannot keep the files that could not be removed";
        }
    }
    discard();
    if (kept) {
        *kept = stayed;
    }
    if (notRemoved) {
        *notRemoved = failed;
    }
    return removed;
}

QByteArray unregistrationData(const QString &productName, const QString &exeName,
                              const QStringList &registered) {
    QByteArrayList fields{escapeField(productName), escapeField(exeName)};
    for (const QString &item : registered) {
        fields << escapeField(item);
    }
    return fields.join('\n');
}

void InstallJournal::discard() {
    QFile::remove(file);
    written.clear();
}

namespace {

void keepAside(const QString &journalFile, const QString &why) {
    const QString kept = journalFile + QStringLiteral(".unreadable");
    QFile::remove(kept);
    QFile::rename(journalFile, kept);
    qInfo().noquote() << "an earlier installation's journal cannot be used:" << why << "; kept as"
                      << QDir::toNativeSeparators(kept);
}

Recovery recoverJournal(const QString &journalFile, const QString &dir, bool inFolder) {
    if (platform::entryKind(systemPath(journalFile)) == platform::EntryKind::Missing) {
        return Recovery::Nothing;
    }
    if (QFileInfo(journalFile).size() == 0 &&
        platform::entryKind(systemPath(journalFile)) == platform::EntryKind::File) {
        // A run killed between making its journal and writing the first step
        // had changed nothing yet.
        QFile::remove(journalFile);
        return Recovery::Nothing;
    }
    InstallJournal journal(journalFile, inFolder ? dir : QString());
    QString problem;
    if (!journal.load(&problem)) {
        // Nothing in it can be acted on safely; it is kept for a look, and
        // whatever it set aside stays where it is.
        keepAside(journalFile, problem);
        return Recovery::Nothing;
    }
    const InstallJournal::Step &begin = journal.steps().first();
    if (begin.root != dir) {
        if (inFolder) {
            keepAside(journalFile, QStringLiteral("it is the journal of %1, not of this folder")
                                       .arg(QDir::toNativeSeparators(begin.root)));
        }
        return Recovery::Nothing;  // the user's journal of another folder waits for a run there
    }
    InstallRecord record;
    QString recordProblem;
    const QString id = QString::fromUtf8(begin.data);
    if (!id.isEmpty() && readRecord(dir, &record, &recordProblem) == RecordRead::Read &&
        !record.installationId.isEmpty() && record.installationId != id) {
        keepAside(journalFile, QStringLiteral("the folder now holds another installation"));
        return Recovery::Nothing;
    }
    if (journal.committed()) {
        qInfo().noquote() << "completing an earlier installation into"
                          << QDir::toNativeSeparators(dir);
        journal.complete();
        return Recovery::Completed;
    }
    qInfo().noquote() << "undoing an earlier installation into" << QDir::toNativeSeparators(dir)
                      << "that did not finish";
    if (!journal.rollBack()) {
        qInfo().noquote() << "the earlier installation could not be undone completely; its"
                             " journal stays:"
                          << QDir::toNativeSeparators(journalFile);
        return Recovery::Failed;
    }
    return Recovery::RolledBack;
}

}  // namespace

namespace {

// Run folders no journal names: what a run that committed could not delete
// ("done-" folders, or a "run-" folder whose renaming failed). A "run-"
// folder stays while a journal that could not be used is kept beside it:
// what it set aside may be waiting to be put back.
void removeLeftoverRunFolders(const QString &dir) {
    const QString records = recordFolder(dir);
    if (platform::entryKind(systemPath(records)) != platform::EntryKind::Directory) {
        return;
    }
    const auto exists = [](const QString &path) {
        return platform::entryKind(systemPath(path)) != platform::EntryKind::Missing;
    };
    const QString unusable = QStringLiteral(".unreadable");
    const bool journalKept = exists(InstallFolderLock::journalPath(dir) + unusable) ||
                             exists(InstallLock::journalPath() + unusable);
    static const QRegularExpression leftover(QStringLiteral("^(run|done)-[A-Za-z0-9]{6}$"));
    const QStringList names = QDir(records).entryList(QDir::Dirs | QDir::Hidden |
                                                      QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (!leftover.match(name).hasMatch() ||
            (journalKept && name.startsWith(QLatin1String("run-")))) {
            continue;
        }
        qDebug() << "removing what an earlier run left:" << records + QLatin1Char('/') + name;
        removeOwnTree(records + QLatin1Char('/') + name);
    }
}

}  // namespace

Recovery recoverInterruptedInstallation(const QString &dir) {
    const Recovery own = recoverJournal(InstallFolderLock::journalPath(dir), dir, true);
    if (own == Recovery::Failed) {
        return own;
    }
    const Recovery older = recoverJournal(InstallLock::journalPath(), dir, false);
    if (older == Recovery::Failed) {
        return older;
    }
    if (platform::entryKind(systemPath(InstallFolderLock::journalPath(dir))) ==
        platform::EntryKind::Missing) {
        removeLeftoverRunFolders(dir);
    }
    return older == Recovery::Nothing ? own : older;
}

bool fileCrc32(const QString &path, quint32 *crc) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    quint32 value = 0;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        value = libdeflate_crc32(value, buffer.constData(), std::size_t(n));
    }
    *crc = value;
    return true;
}
