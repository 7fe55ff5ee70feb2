#pragma once

#include <cstdint>
#include <string>

// Free space of file systems.
namespace platform {

// The bytes the current user may still write on the file system that holds
// the existing directory `path`; -1 when that cannot be told (no such
// directory, or the system does not answer). Windows: GetDiskFreeSpaceExW
// (which honours per-user quotas). Linux: statvfs, the blocks available to
// unprivileged users, and 0 when no file can be created any more (no free
// inodes).
std::int64_t freeDiskSpace(const std::wstring &path);

}  // namespace platform
