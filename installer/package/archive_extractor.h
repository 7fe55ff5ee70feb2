#pragma once

#include <QFile>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "installer/package/entry_read_ahead.h"

class QuaZip;
struct QuaZipFileInfo64;

// Unpacks a whole ZIP archive into a directory, entry by entry, reporting
// progress after each entry. Entry names are decoded as entryName does (UTF-8
// or GBK); modes follow the archive within the rules of entrymodes, and
// directory modes are set after everything inside them is written. Nothing is ever written outside
// the directory: an entry whose name is absolute, carries a drive letter or a backslash, or
// resolves outside the directory (through ".." or a link) fails the unpacking
// like an unreadable entry does.
//
// Reading and checking the archive is kept apart from placing what it holds:
// the placing operations below are virtual. Here they place the entries on
// disk; a subclass may keep them elsewhere (the fuzzer keeps them in memory)
// and still goes through every step of reading and checking.
class ArchiveExtractor : public QObject {
    Q_OBJECT

public:
    enum class Error {
        None,
        CannotOpenArchive,  // the file is not a readable ZIP archive
        EmptyArchive,       // the archive has no entries
        UnsafeEntry,        // an entry would land outside the target directory
        EntryFailed,        // an entry's data could not be read (CRC, truncated)
        WriteFailed,        // an entry could not be written into the directory
        DiskFull,           // ... because the disk is full
        ArchiveFailed,      // the archive reported an error after the last entry
        Cancelled,          // the cancel check said so between two entries
    };

    // What the entry list tells before anything is unpacked.
    struct Summary {
        int entries = 0;
        qint64 unpackedBytes = 0;  // the entries' uncompressed sizes added up
        // Where the entries land, relative to the directory, "/" separators:
        // the folders (named by an entry or holding one), parents first, and
        // the files with their sizes and CRC-32s (an entry named twice once,
        // as the later one is what stays).
        QStringList folders;
        struct File {
            QString path;
            qint64 size = 0;
            quint32 crc = 0;
            quint32 archiveMode = 0;  // as entrymodes::unixModeOf gives it
        };
        QList<File> files;
        // Each entry's place, relative as above, in the archive's order: what
        // setSkipped needs to pass over entries without reading the list
        // again.
        QStringList entryPlaces;
    };

    explicit ArchiveExtractor(QObject *parent = nullptr);

    // Files, named relative to the target directory, that are made
    // executable whatever the archive says: the main program, the uninstaller.
    void setAlwaysExecutable(const QStringList &relativeNames) { alwaysExecutable = relativeNames; }
    // The creation mask the modes are reduced by; the process's own by default.
    void setCreationMask(unsigned mask) { creationMask = mask; }
    // How entries are read and inflated ahead of their placing.
    void setReadAhead(const ReadAheadOptions &options) { readAhead = options; }
    // The archive is the size bytes from offset on in its file (a package
    // carries it behind the program); by default the whole file.
    void setArchiveWindow(qint64 offset, qint64 size) {
        readAhead.archiveOffset = offset;
        readAhead.archiveSize = size;
    }
    // Entries, named relative to the target directory (a folder without a
    // trailing "/"), that are left out: not read, not inflated, not written
    // (an upgrade's unchanged files, folders that already exist). A skipped
    // folder is still made when an entry inside it is written. A skipped
    // entry counts for the progress.
    // entryPlaces: the archive's Summary::entryPlaces, when known, so that
    // the list is not read again to find the skipped entries.
    void setSkipped(const QSet<QString> &relativePaths, const QStringList &entryPlaces = {}) {
        skipped = relativePaths;
        skippedPlaces = entryPlaces;
    }
    // Asked before each entry; true ends the unpacking as a failure
    // (Cancelled), the files written so far deleted.
    void setCancelCheck(std::function<bool()> check) { cancelCheck = std::move(check); }

    // Unpacks every entry of the archive into targetDir and returns the
    // absolute paths written, in archive order (directories end in "/"). On
    // failure the files written so far are deleted, up to the first directory
    // in the list, and an empty list is returned; error() tells why.
    QStringList extractAll(const QString &archivePath, const QString &targetDir);

    Error error() const { return lastError; }
    // The entry that failed, when error() is UnsafeEntry or EntryFailed.
    QString failedEntry() const { return lastFailedEntry; }

    // Walks the entry list the way extractAll would place the entries and
    // reports, without writing anything, an archive that cannot be opened
    // (or lists other than the number of entries it declares), has no entries, or has an entry
    // whose name or link target leaves the directory (UnsafeEntry), or names one path both as a
    // file and as a folder (EntryFailed). Damaged entry data (CRC errors) shows only when
    // unpacking.
    // With a summary, also counts the entries and adds up their sizes.
    static Error checkEntries(const QString &archivePath, Summary *summary = nullptr,
                              qint64 archiveOffset = 0, qint64 archiveSize = -1);

signals:
    void signalUnCompressProgress(int curcount, int totalcount);

protected:
    // A file being written.
    class Output {
    public:
        virtual ~Output() = default;
        // True when all the bytes were taken.
        virtual bool write(const char *data, qint64 size) = 0;
        // Writes out what is buffered; false when that failed.
        virtual bool flush() = 0;
        // The size the file has now.
        virtual qint64 size() = 0;
    };
    enum class TargetState { Failed, Done, NeedsFile };

    // The placing operations. Paths are absolute; a directory's ends in "/".
    // Makes the target directory and returns it with links resolved, or an
    // empty text when it cannot be made.
    virtual QString prepareRoot(const QString &targetDir);
    // Whether the target's path stays inside rootDir on disk, links resolved.
    virtual bool staysInside(const QString &target) const;
    // Makes the folders a target needs; a directory entry is then done.
    virtual TargetState prepareTarget(const QString &target);
    // Opens target for writing, replacing a file there; null when it cannot.
    // A buffered output collects small writes; an unbuffered one hands each
    // write on at once.
    virtual std::unique_ptr<Output> openOutput(const QString &target, bool buffered);
    // Deletes a file; false when there is none, or it is a directory.
    virtual bool removeFile(const QString &path);
    virtual void setMode(const QString &path, QFile::Permissions mode);
    // Why writing target failed: a full disk or another reason.
    virtual Error writeFailure(const QString &target);

    // The target directory as prepareRoot returned it.
    QString rootDir;

private:
    class FileOutput;

    // Records dir and its parents below rootDir as real directories when
    // resolving its links changes nothing.
    void learnDirectory(const QString &dir);
    // Makes the target's folders; for a directory entry also keeps its mode
    // for the end. Sets lastError when it fails or is done.
    TargetState placeTarget(const QString &target, quint32 archiveMode);
    bool extractCurrentEntry(QuaZip &zip, const QString &target);
    bool writeEntryData(const QString &target, const QuaZipFileInfo64 &info,
                        const QByteArray &data);
    bool isAlwaysExecutable(const QString &target) const;
    void applyDirectoryModes();
    // Deletes the paths one by one in list order and stops at the first that
    // cannot be deleted (a directory): created directories are never removed.
    void deletePaths(const QStringList &paths);
    QStringList fail(Error error, const QStringList &written, const QString &entry = QString());
    // Which entries, by index, are skipped; false when the list cannot be read.
    bool markSkipped(QuaZip &zip, std::vector<bool> *skip) const;

    Error lastError = Error::None;
    QString lastFailedEntry;
    ReadAheadOptions readAhead;
    // Directories at or below rootDir, without a trailing "/", that exist
    // and hold no link on their path: entries placed in them need neither
    // their folders made nor their paths resolved again. Extraction never
    // makes links, so what is known stays true.
    QSet<QString> knownDirs;
    QStringList alwaysExecutable;
    QSet<QString> skipped;
    QStringList skippedPlaces;
    std::function<bool()> cancelCheck;
    unsigned creationMask = 0;
    // Directories unpacked so far with their modes, applied at the end.
    QList<QPair<QString, QFile::Permissions>> directoryModes;
};

// Where an entry named `name` lands inside the directory `rootDir` (absolute,
// without a trailing "/"). A name ending in "/" gives a path ending in "/".
// Returns an empty text for a name that is empty, absolute, carries a drive
// letter, a backslash or a zero character, leaves the directory through
// "..", or names the directory itself as a file. Links on disk are not
// looked at here.
QString entryTargetPath(const QString &rootDir, const QString &name);
