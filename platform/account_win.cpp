/*
 * Returns the text form of the SID in the process token, or an empty string when a step fails; the
 * write check is constant.
 */
#include "platform/account.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <sddl.h>

#include <vector>

namespace platform {

std::wstring currentAccount() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return std::wstring();
    }
    DWORD size = 0;
    // This call has no buffer and only reports the size: TOKEN_USER points to a SID of variable
    // length stored behind it.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    std::wstring account;
    if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        wchar_t *text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid,
                                   &text)) {
            account = text;
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return account;
}

bool writableOnlyByWritersOf(const std::wstring &, const std::wstring &) {
    return true;
}

}  // namespace platform
