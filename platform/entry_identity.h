#pragma once

#include <string>

// Which entry a path names, as a text that stays the same while the entry
// exists wherever it is renamed to, and differs from every other entry's:
// Linux the device and inode, Windows the volume serial number and file id.
// A copy of a folder has another identity than the folder. "" when the entry
// cannot be looked at. A link at the end of path is not followed.
namespace platform {

std::wstring entryIdentity(const std::wstring &path);

}  // namespace platform
