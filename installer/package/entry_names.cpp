/*
 * Reads the records of archive entries and turns their names into text, whether they were written
 * in UTF-8 or GBK. keepRawEntryNames has to come before a record is read through QuaZip, because
 * entryName converts an unflagged name back to its bytes before choosing the encoding.
 * currentEntryInfo takes the record straight from the unzip call and leaves names in the same
 * form, so entryName works on its result too.
 */
#include "installer/package/entry_names.h"

#include <QTextCodec>

#include "platform/text_encoding.h"

#include <quazip/quazip.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/unzip.h>

namespace {

constexpr quint16 kUtf8NameFlag = 0x0800;

bool isValidUtf8(const QByteArray &bytes) {
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    // remainingChars catches a name that stops inside a multi-byte sequence, such as E4 B8 without
    // its third byte, which is not counted as invalid.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

}  // namespace

QString decodeEntryName(const QByteArray &rawName, bool utf8Flag) {
    if (utf8Flag || isValidUtf8(rawName)) {
        return QString::fromUtf8(rawName);
    }
    return QString::fromStdWString(platform::decodeGbk(rawName.toStdString()));
}

void keepRawEntryNames(QuaZip &zip) {
    zip.setFileNameCodec("ISO-8859-1");
}

bool currentEntryInfo(QuaZip &zip, QuaZipFileInfo64 *info) {
    unz_file_info64 raw{};
    char name[0x10000];  // a name's length is a 16-bit count
    if (unzGetCurrentFileInfo64(zip.getUnzFile(), &raw, name, sizeof(name), nullptr, 0, nullptr,
                                0) != UNZ_OK) {
        return false;
    }
    const int length = int(qMin<quint64>(raw.size_filename, sizeof(name)));
    // Latin-1 gives each byte the character of the same number, so entryName gets the exact bytes
    // back: C4 becomes U+00C4 and then C4 again.
    info->name = (raw.flag & kUtf8NameFlag) ? QString::fromUtf8(name, length)
                                            : QString::fromLatin1(name, length);
    info->versionCreated = quint16(raw.version);
    info->versionNeeded = quint16(raw.version_needed);
    info->flags = quint16(raw.flag);
    info->method = quint16(raw.compression_method);
    info->dateTime = QDateTime();
    info->crc = quint32(raw.crc);
    info->compressedSize = raw.compressed_size;
    info->uncompressedSize = raw.uncompressed_size;
    info->diskNumberStart = quint16(raw.disk_num_start);
    info->internalAttr = quint16(raw.internal_fa);
    info->externalAttr = quint32(raw.external_fa);
    // Cleared so that an info filled for an earlier entry keeps nothing of it.
    info->comment.clear();
    info->extra.clear();
    return true;
}

QString entryName(const QuaZipFileInfo64 &info) {
    // QuaZIP decodes a flagged name as UTF-8 itself; any other name arrives
    // byte for byte through the Latin-1 codec.
    if (info.flags & kUtf8NameFlag) {
        return info.name;
    }
    return decodeEntryName(info.name.toLatin1(), false);
}
