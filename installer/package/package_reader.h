#pragma once

// package/: reading the package. The installer file is the program image,
// eight zero bytes, a ZIP archive of the product and a trailer with the
// product's texts; this folder reads the trailer (here), the archive and its
// entries (archive_extractor.h, entry_*.h) and config.xml (config_file.h),
// and changes nothing on the system.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <limits>

#include "installer/package/config_info.h"

class QFile;
class QIODevice;

// A package is one file: the installer program image, eight zero bytes, a ZIP
// archive and a trailer that ends at the end of the file. The trailer holds the
// marker, seven texts (each a 64-bit byte count followed by UTF-8 bytes) in the
// order of kTrailerFields, then zipSize and zipOffset. All integers are 64-bit
// little-endian; zipOffset is the absolute offset of the archive.

// The marker is searched for only within this many bytes at the end of the file.
constexpr qint64 kMagicSearchWindow = 0x100000;
// Zero bytes between the program image and the archive.
constexpr int kImageGapSize = 8;
// Largest text length or archive size a package may declare: the reader's
// buffers take a 32-bit count.
// (Parenthesised: <windows.h> may define max as a macro.)
constexpr qint64 kMaxBlockSize = (std::numeric_limits<qint32>::max)();

// The texts in trailer order (alphabetical by key).
inline constexpr ConfigField kTrailerFields[] = {
    {"AppChineseName", &ConfigInfo::appChineseName},
    {"AppName", &ConfigInfo::appName},
    {"InstallIcon", &ConfigInfo::installIcon},
    {"Publisher", &ConfigInfo::publisher},
    {"SetupName", &ConfigInfo::setupName},
    {"UnInstallIcon", &ConfigInfo::unInstallIcon},
    {"Version", &ConfigInfo::version},
};

// The trailer's marker, 0x00000000C17D4BB8.
qint64 packageMagic();

// Absolute offset of the last occurrence of value's eight little-endian bytes
// within the last kMagicSearchWindow bytes of the open file, or -1. Maps that
// range into memory; falls back to seeking and reading (and restores the
// position) where mapping is not possible.
qint64 findMagic(QFile &file, qint64 value);

// Reads n bytes into buffer, repeating short reads; stops early at the end of
// the data or on an error. Returns the number of bytes read (n on success, 0
// without reading when the device is already at its end).
qint64 readFully(QIODevice &device, char *buffer, qint64 n);

// The next 8 bytes as a little-endian signed integer; 0 when the device is at
// its end or fewer than 8 bytes remain. *ok (if given) tells whether 8 bytes
// were read.
qint64 readInt64(QIODevice &device, bool *ok = nullptr);

// The next n bytes. A count that is negative, above kMaxBlockSize or larger
// than what remains of the device, or a read that ends early, yields an empty
// array, a log line and *ok = false; nothing large is allocated on a forged count.
QByteArray readBytes(QIODevice &device, qint64 n, bool *ok = nullptr);

// A block preceded by its 64-bit little-endian byte count (see readBytes).
QByteArray readByteArray(QIODevice &device, bool *ok = nullptr);

// readByteArray decoded as UTF-8 up to, not including, its first zero byte.
QString readString(QIODevice &device, bool *ok = nullptr);

// Open the file read-only / write-only; on failure log
// Cannot open file "<name>" for reading|writing: <error> and return false.
bool openForReading(QFile &file);
bool openForWriting(QFile &file);

// Reads the trailer of the open package file: fills *info with the seven texts,
// *zipSize and *zipOffset with the archive's place, and leaves the file
// positioned at the archive's first byte. A missing marker, a truncated or
// forged trailer, or an archive range outside the file yields false with a log
// line; *info, *zipSize and *zipOffset are then left unchanged.
bool readPackageTrailer(QFile &file, ConfigInfo *info, qint64 *zipSize, qint64 *zipOffset);
