#include "installer/entry_read_ahead.h"

#include <QThread>

#include <quazip/quazip.h>

#include "installer/entry_inflater.h"
#include "installer/entry_names.h"

EntryReadAhead::EntryReadAhead(const QString &archivePath, qint64 memoryBudget)
    : memoryBudget(memoryBudget) {
    thread.reset(QThread::create([this, archivePath] { run(archivePath); }));
    thread->start();
}

EntryReadAhead::~EntryReadAhead() {
    {
        QMutexLocker lock(&mutex);
        stopping = true;
    }
    changed.wakeAll();
    thread->wait();
}

ReadAheadEntry EntryReadAhead::next() {
    QMutexLocker lock(&mutex);
    while (queue.empty()) {
        changed.wait(&mutex);
    }
    ReadAheadEntry entry = std::move(queue.front());
    queue.pop_front();
    queuedBytes -= entry.data.size();
    changed.wakeAll();
    return entry;
}

bool EntryReadAhead::hand(ReadAheadEntry entry) {
    QMutexLocker lock(&mutex);
    while (!stopping && !queue.empty() && queuedBytes + entry.data.size() > memoryBudget) {
        changed.wait(&mutex);
    }
    if (stopping) {
        return false;
    }
    queuedBytes += entry.data.size();
    queue.push_back(std::move(entry));
    changed.wakeAll();
    return true;
}

void EntryReadAhead::run(const QString &archivePath) {
    QuaZip zip(archivePath);
    keepRawEntryNames(zip);
    EntryInflater inflater;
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
        EntryReadResult result = entry.info.isSymbolicLink() ? EntryReadResult::Stream
                                                             : readRawEntry(zip, entry.info, &raw);
        if (result == EntryReadResult::Done) {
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
    end.listIntact = zip.getZipError() == UNZ_OK || zip.getZipError() == UNZ_END_OF_LIST_OF_FILE;
    zip.close();
    end.closeError = zip.getZipError();
    hand(std::move(end));
}
