#include "installer/package/entry_names.h"

#include <QTextCodec>

#include "platform/text_encoding.h"

#include <quazip/quazip.h>
#include <quazip/quazipfileinfo.h>

namespace {

constexpr quint16 kUtf8NameFlag = 0x0800;

bool isValidUtf8(const QByteArray &bytes) {
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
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

QString entryName(const QuaZipFileInfo64 &info) {
    // QuaZIP decodes a flagged name as UTF-8 itself; any other name arrives
    // byte for byte through the Latin-1 codec.
    if (info.flags & kUtf8NameFlag) {
        return info.name;
    }
    return decodeEntryName(info.name.toLatin1(), false);
}
