/*
 * Reports the free bytes that GetDiskFreeSpaceExW grants the calling user; an empty path or a
 * failed call gives -1 instead.
 */
#include "platform/disk_space.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace platform {

std::int64_t freeDiskSpace(const std::wstring &path) {
    if (path.empty()) {
        return -1;
    }
    ULARGE_INTEGER availableToCaller{};
    if (!GetDiskFreeSpaceExW(path.c_str(), &availableToCaller, nullptr, nullptr)) {
        return -1;
    }
    return static_cast<std::int64_t>(availableToCaller.QuadPart);
}

}  // namespace platform
