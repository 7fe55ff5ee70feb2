#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <quazip/quazipfileinfo.h>
#include <quazip/unzip.h>

#include <deque>
#include <memory>
#include <vector>

class QThread;

// One archive entry as the read-ahead thread hands it over, in archive order.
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
    bool listIntact = true;  // End: the entry list ended where it should
    int closeError = 0;      // End: the archive's error when it was closed
};

// Reads and inflates the entries of an archive on a thread of its own, ahead
// of the caller that writes them: while the caller writes one entry, the next
// ones are read and inflated. The entries handed over and not yet given back
// with done() are bounded by memoryBudget bytes (when none is out, one entry
// is let through whatever its size, itself bounded by kEntryMemoryLimit), so
// memory stays bounded whatever the archive declares. Buffers given back are
// reused, which spares the system fresh pages for every entry.
class EntryReadAhead {
public:
    EntryReadAhead(const QString &archivePath, qint64 memoryBudget);
    // Stops the thread (mid-way too) and waits for it.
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
    // Waits until an entry of `bytes` fits the budget; false when stopping.
    bool waitForRoom(qint64 bytes);
    // A buffer given back earlier, or an empty one.
    QByteArray spareBuffer();
    // Queues an entry; false when stopping.
    bool hand(ReadAheadEntry entry);

    const qint64 memoryBudget;
    QMutex mutex;
    QWaitCondition changed;
    std::deque<ReadAheadEntry> queue;
    qint64 outstandingBytes = 0;  // handed over and not given back
    std::vector<QByteArray> spares;
    bool stopping = false;
    std::unique_ptr<QThread> thread;
};
