/*
 * Asks a yes/no question through MessageBoxW, after turning the UTF-8 texts into UTF-16.
 */
#include "platform/message_box.h"

#include <windows.h>

namespace platform {
namespace {

std::wstring toWide(const std::string &text) {
    // This first call only measures. The length is passed, so no terminating null is counted: a
    // two-byte "é" gives 1, and an empty text gives 0.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(size), L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                            size);
    }
    return result;
}

}  // namespace

bool askYesNo(const std::string &text, const std::string &caption) {
    const std::wstring wideText = toWide(text);
    const std::wstring wideCaption = toWide(caption);
    return MessageBoxW(nullptr, wideText.c_str(), wideCaption.c_str(),
                       MB_YESNO | MB_ICONQUESTION) == IDYES;
}

}  // namespace platform
