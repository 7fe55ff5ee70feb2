#pragma once

#include <string>

// Durability of written files.
namespace platform {

// Makes sure that every file below the directory `dir` has reached the disk,
// so that a power loss after a later rename cannot leave renamed files empty
// or short. False when the system reports a write error. Linux: syncfs on
// the file system that holds dir. Windows: FlushFileBuffers on each file
// below dir.
bool flushToDisk(const std::wstring &dir);

}  // namespace platform
