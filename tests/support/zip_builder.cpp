/*
 * Builds ZIP archives with QuaZip from a list of entries, and damages a chosen byte in a finished
 * file.
 */
#include "support/zip_builder.h"

#include <QFile>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace testsupport {

bool writeZip(const QString &path, const QList<ZipEntry> &entries) {
    QuaZip zip(path);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate)) {
        return false;
    }
    for (const ZipEntry &entry : entries) {
        QuaZipNewInfo info(entry.name);
        if (entry.unixMode != 0) {
            // The Unix mode belongs in the upper 16 bits: 0120777 is 0xA1FF and becomes
            // 0xA1FF0000.
            info.externalAttr = entry.unixMode << 16;
        }
        QuaZipFile file(&zip);
        const int method = entry.stored ? 0 : Z_DEFLATED;
        const int level = entry.stored ? 0 : Z_DEFAULT_COMPRESSION;
        if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, method, level)) {
            return false;
        }
        if (file.write(entry.data) != entry.data.size()) {
            return false;
        }
        file.close();
        // Closing finishes the entry, so errors from that step show only now.
        if (file.getZipError() != UNZ_OK) {
            return false;
        }
    }
    zip.close();
    return zip.getZipError() == UNZ_OK;
}

bool corruptFirst(const QString &path, const QByteArray &marker) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        return false;
    }
    QByteArray bytes = file.readAll();
    const int at = bytes.indexOf(marker);
    if (at < 0) {
        return false;
    }
    // Flipping one bit turns 'a' (0x61) into 'A' (0x41) and keeps the length, so the archive's
    // offsets still fit.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    // Reading left the position at the end; without the seek the bytes would be appended.
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

}  // namespace testsupport
