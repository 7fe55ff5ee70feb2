/*
 * Copies a whole file with CopyFileW, or a range of it through a buffer of at most 1 MiB. The
 * source is opened and the range checked against its size before the target is touched, so a bad
 * range leaves the target as it was.
 */
#include "platform/file_copy.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Owns one file handle and closes it on leaving scope; copying is deleted because two owners would
// close the same handle twice.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle(handle) {}
    ~Handle() {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    const HANDLE handle;
};

// Asked only after the source has been opened for reading, so access, sharing and path errors are
// put down to the target.
bool isTargetError(DWORD error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ||
           error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ||
           error == ERROR_SHARING_VIOLATION || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

FileCopy copyFilePart(const std::wstring &from, std::int64_t offset, std::int64_t length,
                      const std::wstring &to) {
    const Handle in(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size{};
    if (in.handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(in.handle, &size) || offset < 0 ||
        offset > size.QuadPart) {
        return FileCopy::ReadFailed;
    }
    // Subtracting cannot overflow, as offset + length could. With size 100 and offset 40, a length
    // of 60 passes and 61 fails; a negative length passes too and is resolved below.
    if (length > size.QuadPart - offset) {
        return FileCopy::ReadFailed;
    }
    if (offset == 0 && length < 0) {
        // The whole file: the system's own copy is the fastest there is.
        if (CopyFileW(from.c_str(), to.c_str(), FALSE)) {
            // The copy is written to, and removed, by its owner alone.
            SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL);
            return FileCopy::Copied;
        }
        return isTargetError(GetLastError()) ? FileCopy::WriteFailed : FileCopy::ReadFailed;
    }
    if (length < 0) {
        length = size.QuadPart - offset;
    }
    // The target may be held open by its owner (a temporary file reserving
    // its name), so every sharing is allowed. It is emptied only once it is
    // known not to be the source itself.
    const Handle out(CreateFileW(to.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION source{};
    BY_HANDLE_FILE_INFORMATION target{};
    // The order matters: SetEndOfFile comes last, after the identity test, and empties the file
    // because a newly opened handle stands at position 0.
    if (out.handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(in.handle, &source) ||
        !GetFileInformationByHandle(out.handle, &target) ||
        (source.dwVolumeSerialNumber == target.dwVolumeSerialNumber &&
         source.nFileIndexHigh == target.nFileIndexHigh &&
         source.nFileIndexLow == target.nFileIndexLow) ||
        !SetEndOfFile(out.handle)) {
        return FileCopy::WriteFailed;
    }
    LARGE_INTEGER start{};
    start.QuadPart = offset;
    if (!SetFilePointerEx(in.handle, start, nullptr, FILE_BEGIN)) {
        return FileCopy::ReadFailed;
    }
    constexpr std::int64_t kChunk = 1 << 20;
    // A short range gets a buffer of its own size; the lower bound of 1 keeps the buffer from
    // being empty when length is 0.
    std::vector<char> buffer(size_t(std::min(kChunk, std::max<std::int64_t>(length, 1))));
    for (std::int64_t left = length; left > 0;) {
        DWORD got = 0;
        // Zero bytes read before the range is complete means the source has shrunk since its size
        // was taken, which its sharing mode permits.
        if (!ReadFile(in.handle, buffer.data(), DWORD(std::min<std::int64_t>(left, kChunk)), &got,
                      nullptr) ||
            got == 0) {
            return FileCopy::ReadFailed;
        }
        DWORD put = 0;
        if (!WriteFile(out.handle, buffer.data(), got, &put, nullptr) || put != got) {
            return FileCopy::WriteFailed;
        }
        left -= got;
    }
    return FileCopy::Copied;
}

}  // namespace platform
