#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace testsupport {

// One entry of a test archive. A name ending in "/" is a directory entry.
struct ZipEntry {
    QString name;
    QByteArray data;
    // Unix mode bits for the entry's high external attributes; 0 keeps the
    // writer's default. 0120777 makes a link entry whose data is its target.
    quint32 unixMode = 0;
    // Stored entries keep their data readable in the archive file, so a
    // test can damage it on purpose.
    bool stored = false;
};

// Writes the entries, in order, into a new ZIP archive at path.
bool writeZip(const QString &path, const QList<ZipEntry> &entries);

// Flips one byte of the first occurrence of `marker` in the file, which makes
// the entry that holds it (stored) fail its CRC check.
bool corruptFirst(const QString &path, const QByteArray &marker);

}  // namespace testsupport
