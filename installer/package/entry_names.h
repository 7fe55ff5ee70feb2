#pragma once

#include <QByteArray>
#include <QString>

class QuaZip;
struct QuaZipFileInfo64;

// Entry names as archive tools write them. An entry whose UTF-8 flag (bit 11
// of the general purpose flags) is set has a UTF-8 name. Without the flag a
// name is UTF-8 when its bytes are valid UTF-8 (what tools on Linux and macOS
// write), otherwise GBK (what zip tools on a Chinese Windows write, in its
// ANSI code page 936).
QString decodeEntryName(const QByteArray &rawName, bool utf8Flag);

// Makes the archive hand out names as raw bytes (one character per byte), so
// that entryName can decode them; names flagged UTF-8 still come decoded.
void keepRawEntryNames(QuaZip &zip);

// The decoded name of the entry that info describes, read from an archive set
// up with keepRawEntryNames.
QString entryName(const QuaZipFileInfo64 &info);

// The current entry's record of the archive's list, as
// QuaZip::getCurrentFileInfo gives it from an archive set up with
// keepRawEntryNames, but without its time (left null), its extra field and
// its comment, which nothing here uses: turning each entry's time into local
// time makes the C library look at the system's time zone file again, which
// costs as much as reading the whole list. False when it cannot be read.
bool currentEntryInfo(QuaZip &zip, QuaZipFileInfo64 *info);
