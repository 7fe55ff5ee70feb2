#include "platform/text_encoding_detail.h"

#include <QString>
#include <QTextCodec>

namespace platform {
namespace detail {

bool decodeGbkStrictly(const char *bytes, std::size_t size, std::wstring *text) {
    text->clear();
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    if (!gbk || size > 0x7fffffff) {
        return false;
    }
    // Qt's codec drops a lead byte left at the end without counting it as
    // invalid: only bytes that come back unchanged when encoded again were
    // all GBK. (The single bytes 0x80 and 0xFF pass, as Qt maps them to
    // characters of their own; Windows rejects them.)
    const QByteArray raw(bytes, static_cast<int>(size));
    QTextCodec::ConverterState state;
    const QString decoded = gbk->toUnicode(raw.constData(), raw.size(), &state);
    if (state.invalidChars != 0 || state.remainingChars != 0 || gbk->fromUnicode(decoded) != raw) {
        return false;
    }
    *text = decoded.toStdWString();
    return true;
}

}  // namespace detail
}  // namespace platform
