#include "installer/package/entry_read_ahead.h"

#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <quazip/quazip.h>

#include "installer/package/archive_file_device.h"
#include "installer/package/entry_inflater.h"
#include "installer/package/entry_names.h"

namespace {

// Buffers given back are kept for reuse, together up to the size of two of
// the largest entries held whole. A fresh buffer costs a page fault for
// every page the inflater first writes, which on a virtual machine took as
// long as inflating the data.
constexpr qint64 kSpareEntries = 2;

}  // namespace

EntryReadAhead::EntryReadAhead(const QString &archivePath, const ReadAheadOptions &options)
    : memoryBudget(options.memoryBudget),
      entryMemoryLimit(options.entryMemoryLimit),
      archiveOffset(options.archiveOffset),
      archiveSize(options.archiveSize),
      skip(options.skip) {
    const int count = qMax(options.threads, 1);
    for (int i = 0; i < count; ++i) {
        if (options.pool) {
            // The task's promise is kept until the task ends, after it has
            // last touched this object.
            auto finished = std::make_shared<std::promise<void>>();
            poolTasks.push_back(finished->get_future());
            options.pool->start([this, archivePath, finished] {
                run(archivePath);
                finished->set_value();
            });
        } else {
            threads.emplace_back(QThread::create([this, archivePath] { run(archivePath); }));
            threads.back()->start();
        }
    }
}

EntryReadAhead::~EntryReadAhead() {
    {
        QMutexLocker lock(&mutex);
        stopping = true;
    }
    entryReady.wakeAll();
    roomMade.wakeAll();
    for (const auto &thread : threads) {
        thread->wait();
    }
    for (const auto &task : poolTasks) {
        task.wait();
    }
}

// Each side is woken only when the other has changed what it waits for, and
// after the lock is let go: on two cores a thread woken while the waker
// still holds the lock only blocks again at once.

bool EntryReadAhead::isSkipped(int index) const {
    return size_t(index) < skip.size() && skip[size_t(index)];
}

int EntryReadAhead::firstUnskipped(int index) const {
    while (isSkipped(index)) {
        ++index;
    }
    return index;
}

ReadAheadEntry EntryReadAhead::next() {
    QMutexLocker lock(&mutex);
    int skipped = 0;
    for (; isSkipped(nextIndex); ++nextIndex) {
        ++skipped;
    }
    auto found = ready.find(nextIndex);
    while (found == ready.end()) {
        consumerWaiting = true;
        entryReady.wait(&mutex);
        consumerWaiting = false;
        found = ready.find(nextIndex);
    }
    ReadAheadEntry entry = std::move(found->second);
    entry.skippedBefore = skipped;
    ready.erase(found);
    ++nextIndex;
    const bool wake = producersWaiting > 0;
    lock.unlock();
    if (wake) {
        roomMade.wakeAll();
    }
    return entry;
}

void EntryReadAhead::done(QByteArray data) {
    QMutexLocker lock(&mutex);
    outstandingBytes -= data.size();
    if (data.isDetached() && spareBytes + data.capacity() <= kSpareEntries * entryMemoryLimit) {
        spareBytes += data.capacity();
        spares.push_back(std::move(data));
    }
    const bool wake = producersWaiting > 0;
    lock.unlock();
    if (wake) {
        roomMade.wakeAll();
    }
    // A buffer not kept is freed here, outside the lock.
}

bool EntryReadAhead::waitForRoom(int index, qint64 bytes) {
    QMutexLocker lock(&mutex);
    while (!stopping && index != nextIndex && outstandingBytes > 0 &&
           outstandingBytes + bytes > memoryBudget) {
        ++producersWaiting;
        roomMade.wait(&mutex);
        --producersWaiting;
    }
    return !stopping;
}

QByteArray EntryReadAhead::spareBuffer(qint64 bytes) {
    QMutexLocker lock(&mutex);
    // The smallest that holds the entry, or else the largest, which grows.
    auto best = spares.end();
    for (auto it = spares.begin(); it != spares.end(); ++it) {
        const bool fits = it->capacity() >= bytes;
        if (best == spares.end() ||
            (fits ? best->capacity() < bytes || it->capacity() < best->capacity()
                  : best->capacity() < bytes && it->capacity() > best->capacity())) {
            best = it;
        }
    }
    if (best == spares.end()) {
        return QByteArray();
    }
    QByteArray buffer = std::move(*best);
    spares.erase(best);
    spareBytes -= buffer.capacity();
    return buffer;
}

bool EntryReadAhead::hand(int index, ReadAheadEntry entry) {
    QMutexLocker lock(&mutex);
    if (stopping) {
        return false;
    }
    outstandingBytes += entry.data.size();
    // Every thread that reaches the end files the same End; the first counts.
    ready.emplace(index, std::move(entry));
    const bool wake = consumerWaiting && index == nextIndex;
    lock.unlock();
    if (wake) {
        entryReady.wakeOne();
    }
    return true;
}

void EntryReadAhead::run(const QString &archivePath) {
    ArchiveFileDevice archiveFile(archivePath, archiveOffset, archiveSize);
    QuaZip zip(&archiveFile);
    keepRawEntryNames(zip);
    ArchiveFileDevice direct(archivePath, archiveOffset, archiveSize);
    direct.open(QIODevice::ReadOnly);
    EntryInflater inflater;
    RawEntry raw;  // its buffer is reused from entry to entry
    ReadAheadEntry end;
    if (!zip.open(QuaZip::mdUnzip) || !zip.goToFirstFile()) {
        end.listIntact = false;
        hand(firstUnskipped(0), std::move(end));
        return;
    }
    // Each thread takes the first entry no thread has taken yet, so that the
    // entry the writer waits for is always being worked on and the threads
    // stay close together, rather than one running far ahead while the
    // writer waits for the other.
    int claimed = nextClaim.fetch_add(1);
    int index = 0;
    do {
        if (index < claimed) {
            continue;
        }
        // Not looked at: the caller passes over it without waiting for it.
        if (isSkipped(index)) {
            claimed = nextClaim.fetch_add(1);
            continue;
        }
        ReadAheadEntry entry;
        if (!currentEntryInfo(zip, &entry.info)) {
            entry.kind = ReadAheadEntry::Kind::Unreadable;
            entry.rawName = zip.getCurrentFileName();
            hand(index, std::move(entry));
            return;
        }
        unzGetFilePos64(zip.getUnzFile(), &entry.position);
        const qint64 expected =
            qint64(qMin<quint64>(entry.info.uncompressedSize, quint64(entryMemoryLimit)));
        if (!waitForRoom(index, expected)) {
            return;
        }
        EntryReadResult result = entry.info.isSymbolicLink()
                                     ? EntryReadResult::Stream
                                     : readRawEntry(zip, entry.info, &raw, entryMemoryLimit,
                                                    direct.isOpen() ? &direct : nullptr);
        if (result == EntryReadResult::Done) {
            entry.data = spareBuffer(raw.uncompressedSize);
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
                hand(index, std::move(entry));
                return;
        }
        if (!hand(index, std::move(entry))) {
            return;
        }
        claimed = nextClaim.fetch_add(1);
    } while (++index, zip.goToNextFile());
    end.listIntact = zip.getZipError() == UNZ_OK || zip.getZipError() == UNZ_END_OF_LIST_OF_FILE;
    zip.close();
    end.closeError = zip.getZipError();
    // Where the caller looks next: a list that ended early may end at an
    // entry it passes over.
    hand(firstUnskipped(index), std::move(end));
}
