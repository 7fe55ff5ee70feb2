/*
 * Holds the lock as an open handle and leaves removal of the file to the system when that handle
 * closes. tryLock stores the handle, and unlock, also run by the destructor, closes and clears it,
 * so a second unlock does nothing.
 */
#include "platform/file_lock.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace platform {
namespace {

// Gives the system's message without its trailing line breaks, or text such as "error 5" when
// there is none. FormatMessageW allocates the buffer here, so it is freed with LocalFree once
// copied.
std::wstring errorText(DWORD error) {
    wchar_t *text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring out = n > 0 ? std::wstring(text, n) : L"error " + std::to_wstring(error);
    LocalFree(text);
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r')) {
        out.pop_back();
    }
    return out;
}

}  // namespace

FileLock::~FileLock() {
    unlock();
}

FileLock::Result FileLock::tryLock(const std::wstring &lockPath, std::wstring *error) {
    if (handle) {
        return Result::Locked;
    }
    // No sharing at all: while this handle is open nobody else can open the
    // file, and the system closes it when the process ends.
    HANDLE file = CreateFileW(
        lockPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // CreateFileW signals failure with INVALID_HANDLE_VALUE, not null; stopping it here keeps a
    // non-null member equal to a held lock.
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD why = GetLastError();
        if (why == ERROR_SHARING_VIOLATION || why == ERROR_LOCK_VIOLATION) {
            return Result::HeldByAnother;
        }
        if (error) {
            *error = errorText(why);
        }
        return Result::Failed;
    }
    handle = file;
    path = lockPath;
    return Result::Locked;
}

bool FileLock::isLocked() const {
    return handle != nullptr;
}

void FileLock::unlock() {
    if (handle) {
        CloseHandle(static_cast<HANDLE>(handle));  // deletes the file
        handle = nullptr;
    }
}

}  // namespace platform
