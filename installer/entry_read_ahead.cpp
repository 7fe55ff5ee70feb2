/*
 * Feeds archive entries from a background thread to a caller that takes them in archive order.
 * run() on the thread reads an entry, inflates it when it can and passes it to hand(); the caller
 * collects it with next() and returns its data through done(). The queue, the byte count, the
 * spare buffers and the stop flag are shared under one mutex, and one wait condition announces
 * changes to them. Destroying the object sets the flag and waits for the thread.
 */
#include "installer/entry_read_ahead.h"

#include <QFile>
#include <QThread>

#include <quazip/quazip.h>

#include "installer/entry_inflater.h"
#include "installer/entry_names.h"

namespace {

// Buffers kept for reuse: a few of the size most product files have.
constexpr int kMaxSpareSize = 4 << 20;
// Together with kMaxSpareSize this caps the idle buffers at 3 × 4 MiB = 12 MiB.
constexpr size_t kMaxSpares = 3;

}  // namespace

EntryReadAhead::EntryReadAhead(const QString &archivePath, qint64 memoryBudget)
    : memoryBudget(memoryBudget) {
    // The lambda keeps its own copy of the path, since the thread outlives this constructor call.
    // The thread starts in the body, when every member it uses is initialised.
    thread.reset(QThread::create([this, archivePath] { run(archivePath); }));
    thread->start();
}

EntryReadAhead::~EntryReadAhead() {
    {
        QMutexLocker lock(&mutex);
        // Set under the mutex so that a thread about to wait cannot miss it. run() notices it at
        // its next hand(), so an entry being read is finished first.
        stopping = true;
    }
    changed.wakeAll();
    // The thread uses the members, so it must have ended before they are destroyed.
    thread->wait();
}

ReadAheadEntry EntryReadAhead::next() {
    QMutexLocker lock(&mutex);
    // A loop, because changed also signals events that put nothing in the queue, such as done().
    while (queue.empty()) {
        changed.wait(&mutex);
    }
    ReadAheadEntry entry = std::move(queue.front());
    queue.pop_front();
    return entry;
}

void EntryReadAhead::done(QByteArray data) {
    QMutexLocker lock(&mutex);
    // The size must be taken before the move below empties data. It has to match what hand()
    // added, so the caller returns the buffer at its received size.
    outstandingBytes -= data.size();
    if (data.capacity() <= kMaxSpareSize && spares.size() < kMaxSpares) {
        spares.push_back(std::move(data));
    }
    changed.wakeAll();
}

bool EntryReadAhead::waitForRoom(qint64 bytes) {
    QMutexLocker lock(&mutex);
    while (!stopping && outstandingBytes > 0 && outstandingBytes + bytes > memoryBudget) {
        changed.wait(&mutex);
    }
    return !stopping;
}

QByteArray EntryReadAhead::spareBuffer() {
    QMutexLocker lock(&mutex);
    if (spares.empty()) {
        return QByteArray();
    }
    QByteArray buffer = std::move(spares.back());
    spares.pop_back();
    return buffer;
}

bool EntryReadAhead::hand(ReadAheadEntry entry) {
    QMutexLocker lock(&mutex);
    // The entry is dropped here, and false tells run() to leave.
    if (stopping) {
        return false;
    }
    outstandingBytes += entry.data.size();
    queue.push_back(std::move(entry));
    changed.wakeAll();
    return true;
}

void EntryReadAhead::run(const QString &archivePath) {
    QuaZip zip(archivePath);
    // Set before open(), so that it already applies when the first name is read.
    keepRawEntryNames(zip);
    QFile direct(archivePath);
    direct.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    EntryInflater inflater;
    RawEntry raw;  // its buffer is reused from entry to entry
    ReadAheadEntry end;
    if (!zip.open(QuaZip::mdUnzip) || !zip.goToFirstFile()) {
        end.listIntact = false;
        hand(std::move(end));
        return;
    }
    do {
        ReadAheadEntry entry;
        if (!zip.getCurrentFileInfo(&entry.info)) {
            entry.kind = ReadAheadEntry::Kind::Unreadable;
            entry.rawName = zip.getCurrentFileName();
            hand(std::move(entry));
            return;
        }
        unzGetFilePos64(zip.getUnzFile(), &entry.position);
        RawEntry raw;
        // A link is left to the caller without reading its data. If the direct file did not open,
        // readRawEntry() gets null and has only the zip to read from.
        EntryReadResult result = entry.info.isSymbolicLink()
                                     ? EntryReadResult::Stream
                                     : readRawEntry(zip, entry.info, &raw, kEntryMemoryLimit,
                                                    direct.isOpen() ? &direct : nullptr);
        if (result == EntryReadResult::Done) {
            // Inflating can still turn a successful read into Damaged or Stream, so the switch
            // looks at the final result.
            result = inflater.inflate(raw, &entry.data);
        }
        switch (result) {
            case EntryReadResult::Done:
                entry.kind = ReadAheadEntry::Kind::Data;
                break;
            case EntryReadResult::Stream:
                entry.kind = ReadAheadEntry::Kind::Stream;
                break;
            case EntryReadResult::Damaged:
                entry.kind = ReadAheadEntry::Kind::Damaged;
                hand(std::move(entry));
                return;
        }
        if (!hand(std::move(entry))) {
            return;
        }
    } while (zip.goToNextFile());
    // goToNextFile() returns false at the end and on an error alike; the zip error tells them
    // apart. It is read before close(), which sets it anew.
    end.listIntact = zip.getZipError() == UNZ_OK || zip.getZipError() == UNZ_END_OF_LIST_OF_FILE;
    zip.close();
    end.closeError = zip.getZipError();
    hand(std::move(end));
}
