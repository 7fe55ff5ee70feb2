/*
 * Walks a directory tree depth first and flushes files one at a time. A failure is remembered but
 * does not stop the walk, so the remaining files still get their flush.
 */
#include "platform/flush_to_disk.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace platform {

namespace {

bool flushFile(const std::wstring &path) {
    // FlushFileBuffers needs a handle with write access, although nothing is written here.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool flushed = FlushFileBuffers(file) != 0;
    CloseHandle(file);
    return flushed;
}

}  // namespace

bool flushToDisk(const std::wstring &dir) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool flushed = true;
    do {
        const std::wstring name = found.cFileName;
        // continue in a do-while jumps to the condition, so the search still advances.
        if (name == L"." || name == L"..") {
            continue;
        }
        const std::wstring path = dir + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            continue;  // links are not followed
        }
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The recursive call stands before flushed; the other way round, one failure would
            // skip the later folders.
            flushed = flushToDisk(path) && flushed;
        } else if (!(found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
            flushed = flushFile(path) && flushed;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return flushed;
}

}  // namespace platform
