#pragma once

#include <QFile>
#include <QIODevice>

// A read-only archive file for QuaZIP that keeps the block it read last.
//
// minizip reads every record of the central directory twice, once when it
// steps to an entry and once when asked about it, seeking back in between.
// QFile drops its whole read buffer on every backward seek and reads 16 KiB
// again, which made walking the entry list a good share of the unpacking
// time. Here a seek back into the block just read costs nothing, and reads
// at a new place fetch one 4 KiB block (or go straight through when larger).
// The file must not change while the device is open.
//
// The archive may be a part of a larger file (a package carries it behind the
// program): the device then shows the size bytes from offset on as a file of
// their own; size -1 takes the rest of the file.
class ArchiveFileDevice : public QIODevice {
public:
    explicit ArchiveFileDevice(const QString &path, qint64 offset = 0, qint64 size = -1);

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    QFile file;
    QByteArray block;
    qint64 blockStart = -1;  // offset of block in the file; -1 when empty
    qint64 fileSize = 0;     // the archive's size when it was opened
    const qint64 offset;     // where the archive begins in the file
    const qint64 wantedSize;
};
