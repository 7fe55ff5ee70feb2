#include "installer/package/archive_extractor.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include "installer/package/archive_file_device.h"
#include "installer/package/entry_modes.h"
#include "installer/package/entry_names.h"
#include "installer/package/entry_read_ahead.h"
#include "platform/disk_space.h"
#include "platform/file_modes.h"

namespace {

constexpr qint64 kChunkSize = 4096;
// A link entry holds its target path as data; anything longer is not a path.
constexpr qint64 kMaxLinkTargetSize = 4096;
// Below this much free space a failed write is taken for a full disk.
constexpr qint64 kNearlyFull = 1024 * 1024;

bool isInside(const QString &rootDir, const QString &path) {
    return path == rootDir || path.startsWith(rootDir + QLatin1Char('/'));
}

// The folder that holds a target, or a directory target itself.
QString folderOf(const QString &target) {
    return target.endsWith(QLatin1Char('/')) ? target.chopped(1)
                                             : target.left(target.lastIndexOf(QLatin1Char('/')));
}

// True when the deepest part of `target` that exists on disk, with links
// resolved, lies inside rootDir; what does not exist yet is created below it.
bool existingPartStaysInside(const QString &rootDir, const QString &target) {
    QString path = target.endsWith(QLatin1Char('/')) ? target.chopped(1) : target;
    for (;;) {
        const QFileInfo info(path);
        if (info.isSymLink() || info.exists()) {
            const QString canonical = info.canonicalFilePath();
            return !canonical.isEmpty() && isInside(rootDir, canonical);
        }
        const QString parent = info.absolutePath();
        if (parent == path) {
            return false;
        }
        path = parent;
    }
}

// A link entry must point somewhere inside the directory, seen from the
// entry's own folder, without passing above the directory on its way: where
// a link that climbs out and back in lands depends on the directory's own
// name, which the check before unpacking does not know.
bool linkTargetStaysInside(const QString &rootDir, const QString &target,
                           const QByteArray &linkData) {
    const QString link = QString::fromUtf8(linkData);
    if (link.isEmpty() || link.contains(QChar(0)) || link.contains(QLatin1Char('\\')) ||
        QDir::isAbsolutePath(link) ||
        link.contains(QRegularExpression(QStringLiteral("^[A-Za-z]:")))) {
        return false;
    }
    // The entry's folder relative to the directory ("" for the directory).
    const QString folder = QFileInfo(target).absolutePath().mid(rootDir.size() + 1);
    const QString resolvedLink =
        QDir::cleanPath(folder.isEmpty() ? link : folder + QLatin1Char('/') + link);
    return resolvedLink != QLatin1String("..") && !resolvedLink.startsWith(QLatin1String("../"));
}

// Stored and deflated data is all the installer reads; an entry packed any
// other way fails before QuaZIP reads it. Built with bzip2 (as on Linux),
// QuaZIP reads truncated bzip2 data forever; built without (as for Windows),
// it hands out the packed bytes as they are.
bool hasReadableMethod(const QuaZipFileInfo64 &info) {
    return info.method == 0 || info.method == 8;
}

// True when moving through the entry list stopped because the list ended.
bool listEnded(const QuaZip &zip) {
    return zip.getZipError() == UNZ_OK || zip.getZipError() == UNZ_END_OF_LIST_OF_FILE;
}

}  // namespace

// A file on disk being written.
class ArchiveExtractor::FileOutput : public ArchiveExtractor::Output {
public:
    explicit FileOutput(const QString &path) : file(path) {}
    bool open(bool buffered) {
        QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate;
        if (!buffered) {
            mode |= QIODevice::Unbuffered;
        }
        return file.open(mode);
    }
    bool write(const char *data, qint64 size) override { return file.write(data, size) == size; }
    bool flush() override { return file.flush(); }
    qint64 size() override { return file.size(); }

private:
    QFile file;
};

QString entryTargetPath(const QString &rootDir, const QString &name) {
    static const QRegularExpression driveLetter(QStringLiteral("(^|/)[A-Za-z]:"));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)) || name.contains(driveLetter)) {
        return QString();
    }
    const QString clean = QDir::cleanPath(name);
    if (clean == QLatin1String("..") || clean.startsWith(QLatin1String("../"))) {
        return QString();
    }
    const bool isDir = name.endsWith(QLatin1Char('/'));
    // Only a directory entry may name the directory itself.
    if (clean == QLatin1String(".") && !isDir) {
        return QString();
    }
    QString target = clean == QLatin1String(".") ? rootDir : rootDir + QLatin1Char('/') + clean;
    if (isDir) {
        target += QLatin1Char('/');
    }
    return target;
}

ArchiveExtractor::ArchiveExtractor(QObject *parent)
    : QObject(parent), creationMask(platform::fileCreationMask()) {}

bool ArchiveExtractor::isAlwaysExecutable(const QString &target) const {
    for (const QString &name : alwaysExecutable) {
        if (target == rootDir + QLatin1Char('/') + name) {
            return true;
        }
    }
    return false;
}

// Tells a full disk from other write failures while the failed write is
// still the latest news on it.
ArchiveExtractor::Error ArchiveExtractor::writeFailure(const QString &target) {
    const qint64 free = platform::freeDiskSpace(QFileInfo(target).absolutePath().toStdWString());
    return free >= 0 && free < kNearlyFull ? Error::DiskFull : Error::WriteFailed;
}

std::unique_ptr<ArchiveExtractor::Output> ArchiveExtractor::openOutput(const QString &target,
                                                                       bool buffered) {
    auto output = std::make_unique<FileOutput>(target);
    if (!output->open(buffered)) {
        return nullptr;
    }
    return output;
}

bool ArchiveExtractor::removeFile(const QString &path) {
    return QFile::remove(path);
}

void ArchiveExtractor::setMode(const QString &path, QFile::Permissions mode) {
    QFile::setPermissions(path, mode);
}

// Deepest first, so that a directory that its mode makes read-only has been
// filled before.
void ArchiveExtractor::applyDirectoryModes() {
    for (auto it = directoryModes.crbegin(); it != directoryModes.crend(); ++it) {
        setMode(it->first, it->second);
    }
    directoryModes.clear();
}

void ArchiveExtractor::deletePaths(const QStringList &paths) {
    for (const QString &path : paths) {
        if (!removeFile(path)) {
            break;
        }
    }
}

QStringList ArchiveExtractor::fail(Error error, const QStringList &written, const QString &entry) {
    lastError = error;
    lastFailedEntry = entry;
    if (!entry.isEmpty()) {
        qDebug() << "unpack failed at entry" << entry;
    }
    deletePaths(written);
    return QStringList();
}

QStringList ArchiveExtractor::extractAll(const QString &archivePath, const QString &targetDir) {
    lastError = Error::None;
    lastFailedEntry.clear();

    directoryModes.clear();

    ArchiveFileDevice archiveFile(archivePath, readAhead.archiveOffset, readAhead.archiveSize);
    QuaZip zip(&archiveFile);
    keepRawEntryNames(zip);
    if (!zip.open(QuaZip::mdUnzip)) {
        return fail(Error::CannotOpenArchive, {});
    }
    if (!zip.goToFirstFile()) {
        return fail(listEnded(zip) ? Error::EmptyArchive : Error::CannotOpenArchive, {});
    }
    const int total = zip.getEntriesCount();

    // Entries are placed below the directory as it is on disk, links resolved.
    rootDir = prepareRoot(targetDir);
    if (rootDir.isEmpty()) {
        return fail(Error::WriteFailed, {}, zip.getCurrentFileName());
    }

    ReadAheadOptions options = readAhead;
    if (!skipped.isEmpty() && skippedPlaces.size() == total) {
        options.skip.clear();
        for (const QString &place : skippedPlaces) {
            options.skip.push_back(!place.isEmpty() && skipped.contains(place));
        }
    } else if (!skipped.isEmpty() && !markSkipped(zip, &options.skip)) {
        return fail(Error::CannotOpenArchive, {});
    }
    // Entries are read and inflated on other threads while this one checks,
    // writes and reports them, in archive order.
    EntryReadAhead ahead(archivePath, options);
    QStringList written;
    int handled = 0;  // entries written or skipped
    for (;;) {
        if (cancelCheck && cancelCheck()) {
            return fail(Error::Cancelled, written);
        }
        ReadAheadEntry entry = ahead.next();
        if (entry.skippedBefore > 0) {
            handled += entry.skippedBefore;
            emit signalUnCompressProgress(qMin(handled, total), total);
        }
        if (entry.kind == ReadAheadEntry::Kind::End) {
            if (!entry.listIntact || entry.closeError != UNZ_OK) {
                return fail(Error::ArchiveFailed, written);
            }
            break;
        }
        if (entry.kind == ReadAheadEntry::Kind::Unreadable) {
            return fail(Error::EntryFailed, written, entry.rawName);
        }
        // More entries than the archive declares (it may declare none): its
        // end record lies, and progress would go beyond the whole.
        if (handled >= total) {
            return fail(Error::ArchiveFailed, written);
        }
        const QString name = entryName(entry.info);
        const QString target = entryTargetPath(rootDir, name);
        if (target.isEmpty() || !staysInside(target)) {
            return fail(Error::UnsafeEntry, written, name);
        }
        bool placed = false;
        switch (entry.kind) {
            case ReadAheadEntry::Kind::Data:
                placed = writeEntryData(target, entry.info, entry.data);
                ahead.done(std::move(entry.data));
                break;
            case ReadAheadEntry::Kind::Stream:
                placed = unzGoToFilePos64(zip.getUnzFile(), &entry.position) == UNZ_OK &&
                         extractCurrentEntry(zip, target);
                break;
            default:
                lastError = Error::EntryFailed;
                break;
        }
        if (!placed) {
            return fail(lastError, written, name);
        }
        written.append(target);
        emit signalUnCompressProgress(++handled, total);
    }
    if (handled != total) {
        return fail(Error::ArchiveFailed, written);
    }
    zip.close();
    applyDirectoryModes();
    lastError = Error::None;
    return written;
}

bool ArchiveExtractor::markSkipped(QuaZip &zip, std::vector<bool> *skip) const {
    // Matched as the entry list's summary names files: against a stand-in root.
    const QString root = QStringLiteral("/install-root");
    skip->clear();
    if (!zip.goToFirstFile()) {
        return false;
    }
    do {
        QuaZipFileInfo64 info;
        if (!currentEntryInfo(zip, &info)) {
            return false;
        }
        QString target = entryTargetPath(root, entryName(info));
        if (target.endsWith(QLatin1Char('/'))) {
            target.chop(1);  // a folder's entry, named as the folder
        }
        skip->push_back(target.length() > root.length() &&
                        skipped.contains(target.mid(root.length() + 1)));
    } while (zip.goToNextFile());
    // Back on an entry: past the end of the list the archive has no current
    // entry, and a streamed entry could not be opened.
    return zip.goToFirstFile();
}

QString ArchiveExtractor::prepareRoot(const QString &targetDir) {
    if (!QDir().mkpath(targetDir)) {
        return QString();
    }
    const QString root = QFileInfo(targetDir).canonicalFilePath();
    knownDirs = {root};
    return root;
}

bool ArchiveExtractor::staysInside(const QString &target) const {
    // Below a known directory only the target itself can still be a link.
    const QString path = target.endsWith(QLatin1Char('/')) ? target.chopped(1) : target;
    if (path != rootDir && knownDirs.contains(folderOf(path)) && !QFileInfo(path).isSymLink()) {
        return true;
    }
    return existingPartStaysInside(rootDir, target);
}

void ArchiveExtractor::learnDirectory(const QString &dir) {
    if (QFileInfo(dir).canonicalFilePath() != dir) {
        return;
    }
    for (QString known = dir; isInside(rootDir, known) && !knownDirs.contains(known);
         known = known.left(known.lastIndexOf(QLatin1Char('/')))) {
        knownDirs.insert(known);
    }
}

ArchiveExtractor::TargetState ArchiveExtractor::prepareTarget(const QString &target) {
    const bool isDir = target.endsWith(QLatin1Char('/'));
    const QString folder = folderOf(target);
    if (!knownDirs.contains(folder)) {
        if (!QDir().mkpath(folder)) {
            return TargetState::Failed;
        }
        learnDirectory(folder);
    }
    return isDir && (knownDirs.contains(folder) || QFileInfo(target).isDir())
               ? TargetState::Done
               : TargetState::NeedsFile;
}

ArchiveExtractor::TargetState ArchiveExtractor::placeTarget(const QString &target,
                                                            quint32 archiveMode) {
    const TargetState state = prepareTarget(target);
    if (state == TargetState::Failed) {
        lastError = writeFailure(target);
    } else if (state == TargetState::Done) {
        // Directory modes are applied after their contents are written.
        directoryModes.append({target, entrymodes::directoryMode(archiveMode, creationMask)});
        lastError = Error::None;
    }
    return state;
}

bool ArchiveExtractor::writeEntryData(const QString &target, const QuaZipFileInfo64 &info,
                                      const QByteArray &data) {
    lastError = Error::EntryFailed;
    const quint32 archiveMode = entrymodes::unixModeOf(info.externalAttr);
    const TargetState state = placeTarget(target, archiveMode);
    if (state != TargetState::NeedsFile) {
        return state == TargetState::Done;
    }
    // The whole content in one write, not through Qt's buffer.
    std::unique_ptr<Output> out = openOutput(target, false);
    if (!out) {
        lastError = writeFailure(target);
        return false;
    }
    const bool written = out->write(data.constData(), data.size());
    out.reset();
    if (!written) {
        lastError = writeFailure(target);
        removeFile(target);
        return false;
    }
    setMode(target, entrymodes::fileMode(archiveMode, isAlwaysExecutable(target),
                                         entrymodes::looksExecutable(data.left(4)), creationMask));
    lastError = Error::None;
    return true;
}

bool ArchiveExtractor::extractCurrentEntry(QuaZip &zip, const QString &target) {
    lastError = Error::EntryFailed;
    QuaZipFileInfo64 info;
    if (!currentEntryInfo(zip, &info) || !hasReadableMethod(info)) {
        return false;
    }

    // A fresh entry reader each time: a failed one stays open after close().
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly) || zip.getZipError() != UNZ_OK) {
        return false;
    }
    const quint32 archiveMode = entrymodes::unixModeOf(info.externalAttr);
    const TargetState state = placeTarget(target, archiveMode);
    if (state != TargetState::NeedsFile) {
        return state == TargetState::Done;
    }

    // A link entry is unpacked as a plain file holding its target path, and
    // only when that path stays inside the directory.
    QByteArray linkData;
    if (info.isSymbolicLink()) {
        linkData = entry.read(kMaxLinkTargetSize + 1);
        if (linkData.size() > kMaxLinkTargetSize || !entry.atEnd() ||
            !linkTargetStaysInside(rootDir, target, linkData)) {
            lastError = Error::UnsafeEntry;
            return false;
        }
    }

    std::unique_ptr<Output> out = openOutput(target, true);
    if (!out) {
        lastError = writeFailure(target);
        return false;
    }
    bool written = out->write(linkData.constData(), linkData.size());
    bool read = true;
    QByteArray head = linkData.left(4);
    char buffer[kChunkSize];
    while (written && read && !entry.atEnd()) {
        const qint64 got = entry.read(buffer, kChunkSize);
        read = got > 0;
        if (head.isEmpty() && got > 0) {
            head = QByteArray(buffer, int(qMin<qint64>(got, 4)));
        }
        written = read && out->write(buffer, got);
    }
    written = out->flush() && written;
    const qint64 size = out->size();
    out.reset();
    entry.close();
    if (!read || entry.getZipError() != UNZ_OK || zip.getZipError() != UNZ_OK ||
        (written && !info.isSymbolicLink() && quint64(size) != info.uncompressedSize)) {
        removeFile(target);
        return false;
    }
    if (!written) {
        lastError = writeFailure(target);
        removeFile(target);
        return false;
    }
    setMode(target, entrymodes::fileMode(archiveMode, isAlwaysExecutable(target),
                                         entrymodes::looksExecutable(head), creationMask));
    lastError = Error::None;
    return true;
}

ArchiveExtractor::Error ArchiveExtractor::checkEntries(const QString &archivePath, Summary *summary,
                                                       qint64 archiveOffset, qint64 archiveSize) {
    Summary counted;
    ArchiveFileDevice archiveFile(archivePath, archiveOffset, archiveSize);
    QuaZip zip(&archiveFile);
    keepRawEntryNames(zip);
    if (!zip.open(QuaZip::mdUnzip)) {
        return Error::CannotOpenArchive;
    }
    if (!zip.goToFirstFile()) {
        return listEnded(zip) ? Error::EmptyArchive : Error::CannotOpenArchive;
    }
    // Names are checked as text against a stand-in root: links on disk are
    // looked at again when the entries are really placed.
    const QString root = QStringLiteral("/install-root");
    // A path that one entry makes a file and another a folder cannot be
    // unpacked; it is reported once no entry was found unsafe.
    QSet<QString> files;
    QSet<QString> folders;
    bool fileAndFolder = false;
    do {
        QuaZipFileInfo64 info;
        if (!currentEntryInfo(zip, &info)) {
            return Error::CannotOpenArchive;
        }
        const QString target = entryTargetPath(root, entryName(info));
        if (target.isEmpty()) {
            return Error::UnsafeEntry;
        }
        ++counted.entries;
        counted.unpackedBytes += qint64(info.uncompressedSize);
        const bool isDir = target.endsWith(QLatin1Char('/'));
        QString path = isDir ? target.chopped(1) : target;
        counted.entryPlaces << (path.length() > root.length() ? path.mid(root.length() + 1)
                                                              : QString());
        if (!isDir) {
            const QString relative = path.mid(root.length() + 1);
            if (files.contains(path)) {
                for (int i = 0; i < counted.files.size(); ++i) {
                    if (counted.files.at(i).path == relative) {
                        counted.files.removeAt(i);
                        break;
                    }
                }
            }
            counted.files.append({relative, qint64(info.uncompressedSize), quint32(info.crc),
                                  entrymodes::unixModeOf(info.externalAttr)});
            files.insert(path);
            fileAndFolder = fileAndFolder || folders.contains(path);
            path = QFileInfo(path).path();
        }
        QStringList newFolders;
        for (; path.length() > root.length(); path = QFileInfo(path).path()) {
            fileAndFolder = fileAndFolder || files.contains(path);
            if (!folders.contains(path)) {
                folders.insert(path);
                newFolders.prepend(path.mid(root.length() + 1));
            }
        }
        counted.folders.append(newFolders);
        if (info.isSymbolicLink()) {
            // A target that cannot be read cannot be shown to stay inside.
            if (!hasReadableMethod(info)) {
                return Error::UnsafeEntry;
            }
            QuaZipFile entry(&zip);
            if (!entry.open(QIODevice::ReadOnly)) {
                return Error::CannotOpenArchive;
            }
            const QByteArray linkData = entry.read(kMaxLinkTargetSize + 1);
            const bool inside = linkData.size() <= kMaxLinkTargetSize && entry.atEnd() &&
                                linkTargetStaysInside(root, target, linkData);
            entry.close();
            if (!inside) {
                return Error::UnsafeEntry;
            }
        }
    } while (zip.goToNextFile());
    if (!listEnded(zip) || counted.entries != zip.getEntriesCount()) {
        return Error::CannotOpenArchive;
    }
    zip.close();
    if (zip.getZipError() != UNZ_OK) {
        return Error::CannotOpenArchive;
    }
    if (fileAndFolder) {
        return Error::EntryFailed;
    }
    if (summary) {
        *summary = counted;
    }
    return Error::None;
}
