/*
 * Decodes bytes as code page 936, all or nothing: a first MultiByteToWideChar call checks the
 * input and measures the result, a second fills it.
 */
#include "platform/text_encoding_detail.h"

#include <windows.h>

namespace platform {
namespace detail {

// The system's own ANSI code page of a Chinese Windows.
constexpr UINT kGbkCodePage = 936;

bool decodeGbkStrictly(const char *bytes, std::size_t size, std::wstring *text) {
    text->clear();
    // MultiByteToWideChar rejects a length of zero, yet an empty name is valid text.
    if (size == 0) {
        return true;
    }
    // The length parameter is an int, so a larger size would not survive the cast.
    if (size > 0x7fffffff) {
        return false;
    }
    const int in = static_cast<int>(size);
    const int length =
        MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, bytes, in, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    text->resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, bytes, in, &(*text)[0],
                               length) == length;
}

}  // namespace detail
}  // namespace platform
