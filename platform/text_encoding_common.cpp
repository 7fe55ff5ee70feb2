#include "platform/text_encoding.h"
#include "platform/text_encoding_detail.h"

namespace platform {

std::wstring decodeGbk(const std::string &bytes) {
    std::wstring text;
    if (detail::decodeGbkStrictly(bytes.data(), bytes.size(), &text)) {
        return text;
    }
    // Character by character: ASCII as it is, a lead byte with its trail byte
    // when the two make a character, and anything else one U+FFFD per byte.
    // Nothing is dropped, so two different names never decode alike by losing
    // their differing bytes.
    text.clear();
    std::wstring one;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            text.push_back(static_cast<wchar_t>(byte));
            ++i;
        } else if (i + 1 < bytes.size() && detail::decodeGbkStrictly(&bytes[i], 2, &one) &&
                   one.size() == 1) {
            text += one;
            i += 2;
        } else {
            text.push_back(static_cast<wchar_t>(0xFFFD));
            ++i;
        }
    }
    return text;
}

}  // namespace platform
