#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <quazip/quazipfileinfo.h>
#include <quazip/unzip.h>

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <vector>

#include "installer/package/entry_inflater.h"

class QThread;
class QThreadPool;

// One archive entry as the read-ahead threads hand it over, in archive order.
struct ReadAheadEntry {
    enum class Kind {
        Data,        // data holds the entry's whole content, CRC checked
        Stream,      // to be read from the archive by the caller (large, a link, unusual)
        Damaged,     // the entry's data cannot be read or fails its checks
        Unreadable,  // the entry's central directory record cannot be read
        End,         // no more entries
    };
    Kind kind = Kind::End;
    QuaZipFileInfo64 info;
    QString rawName;               // Unreadable: the name QuaZIP reports
    unz64_file_pos position = {};  // where the entry's record is, for streaming
    QByteArray data;
    // Entries left out (ReadAheadOptions::skip) since the one before.
    int skippedBefore = 0;
    bool listIntact = true;  // End: the entry list ended where it should
    int closeError = 0;      // End: the archive's error when it was closed
};

// How far ahead, and where, entries are read.
struct ReadAheadOptions {
    // Two threads inflate while the caller writes: with one, the writer
    // spent half its time waiting for it.
    int threads = 2;
    // Inflated entries waiting to be written; with the ones being inflated
    // (one per thread, each at most entryMemoryLimit) and the buffers kept
    // for reuse this bounds the memory unpacking takes. The writer is the
    // slower side, so a few entries ahead are enough: more only took more
    // fresh pages.
    qint64 memoryBudget = 4LL << 20;
    // Entries whose stored and unpacked bytes together exceed this are left
    // to the caller to stream.
    qint64 entryMemoryLimit = kEntryMemoryLimit;
    // When set, the readers run as tasks of this pool (which must have room
    // for all of them at once) instead of on threads started for the archive.
    QThreadPool *pool = nullptr;
    // Where the archive lies in its file (see ArchiveFileDevice).
    qint64 archiveOffset = 0;
    qint64 archiveSize = -1;
    // Entries, by their index in the archive, that are left out: neither
    // read nor handed over (see ReadAheadEntry::skippedBefore).
    std::vector<bool> skip;
};

// Reads and inflates the entries of an archive on threads of their own, ahead
// of the caller that writes them: while the caller writes one entry, the next
// ones are read and inflated, several at a time. Each thread walks the entry
// list with its own view of the archive and takes, one at a time, the first
// entry no thread has taken yet.
//
// Memory stays bounded whatever the archive declares: entries handed over
// and not yet given back with done() take at most memoryBudget bytes, except
// that the entry the caller waits for always goes ahead; each entry is itself
// bounded by entryMemoryLimit. Buffers given back are kept for reuse, up to
// two such entries' worth, which spares the system fresh pages for every
// entry.
class EntryReadAhead {
public:
    EntryReadAhead(const QString &archivePath, const ReadAheadOptions &options);
    // Stops the threads (mid-way too) and waits for them.
    ~EntryReadAhead();
    EntryReadAhead(const EntryReadAhead &) = delete;
    EntryReadAhead &operator=(const EntryReadAhead &) = delete;

    // The next entry in archive order; waits for it. After End, Damaged or
    // Unreadable, nothing more comes.
    ReadAheadEntry next();
    // Gives back the data of an entry taken with next() once it is written.
    void done(QByteArray data);

private:
    void run(const QString &archivePath);
    bool isSkipped(int index) const;
    int firstUnskipped(int index) const;
    // Waits until entry `index` of `bytes` may be made; false when stopping.
    bool waitForRoom(int index, qint64 bytes);
    // A buffer given back earlier, best one that holds `bytes`, or an empty one.
    QByteArray spareBuffer(qint64 bytes);
    // Files the entry for the caller; false when stopping.
    bool hand(int index, ReadAheadEntry entry);

    const qint64 memoryBudget;
    const qint64 entryMemoryLimit;
    const qint64 archiveOffset;
    const qint64 archiveSize;
    const std::vector<bool> skip;
    QMutex mutex;
    QWaitCondition entryReady;  // the caller waits for the next entry
    QWaitCondition roomMade;    // threads wait for memory or their turn
    bool consumerWaiting = false;
    int producersWaiting = 0;
    std::map<int, ReadAheadEntry> ready;  // by entry index
    int nextIndex = 0;                    // the entry the caller takes next
    qint64 outstandingBytes = 0;          // handed over and not given back
    std::vector<QByteArray> spares;
    qint64 spareBytes = 0;  // their capacity together
    bool stopping = false;
    std::atomic<int> nextClaim{0};  // the first entry no thread has taken
    std::vector<std::unique_ptr<QThread>> threads;
    // The readers running as pool tasks: each is ready once its task has
    // let go of this object.
    std::vector<std::future<void>> poolTasks;
};
