#pragma once

#include <QByteArray>
#include <QtGlobal>

class QIODevice;
class QuaZip;
struct QuaZipFileInfo64;
struct libdeflate_decompressor;

// Unpacks archive entries into memory in one piece: the entry's stored bytes
// are read raw through QuaZIP, inflated with libdeflate into a buffer of the
// size the central directory declares, and checked against the declared
// CRC-32. Reading (which needs the archive) and inflating (which does not)
// are separate steps, so they can run on different threads.
//
// The declared sizes are outside input. An entry whose stored and unpacked
// bytes together exceed the memory limit is left to the caller to stream; a
// declared size that does not match the data fails the entry, and nothing is
// ever written past a buffer.

// An entry's stored bytes as read from the archive, with what its central
// directory record declares about them.
struct RawEntry {
    quint16 method = 0;
    quint32 crc = 0;
    qint64 uncompressedSize = 0;
    QByteArray stored;
};

enum class EntryReadResult {
    Done,     // the step succeeded
    Stream,   // too large for memory, encrypted or an unknown method: stream it
    Damaged,  // unreadable, sizes that lie, bad deflate data or a CRC mismatch
};

// The largest share of memory one entry may take when held whole (stored
// and unpacked bytes together).
constexpr qint64 kEntryMemoryLimit = 16LL << 20;

// Reads the stored bytes of the archive's current entry, whose central
// directory record is info, when the entry fits memoryLimit. With
// archiveFile (the archive's own file, opened for reading apart from zip,
// best unbuffered), the bytes are read from it in one call where QuaZIP
// locates them, instead of through QuaZIP in small pieces.
EntryReadResult readRawEntry(QuaZip &zip, const QuaZipFileInfo64 &info, RawEntry *raw,
                             qint64 memoryLimit = kEntryMemoryLimit,
                             QIODevice *archiveFile = nullptr);

// Inflates raw entries and checks their CRC. One object per thread.
class EntryInflater {
public:
    EntryInflater();
    ~EntryInflater();
    EntryInflater(const EntryInflater &) = delete;
    EntryInflater &operator=(const EntryInflater &) = delete;

    // Fills data with the entry's content, exactly raw.uncompressedSize bytes
    // whose CRC-32 is raw.crc (reusing data's buffer when it is large
    // enough); otherwise data is left empty. Stream when the decompressor
    // could not be allocated.
    EntryReadResult inflate(const RawEntry &raw, QByteArray *data);

private:
    libdeflate_decompressor *decompressor;
};

// CRC-32 of the bytes, as ZIP records it.
quint32 zipCrc32(const char *data, qint64 size);
