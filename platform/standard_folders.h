#pragma once

#include <string>
#include <vector>

namespace platform {

// The user's and the system's well-known folders (home, desktop, documents,
// downloads, pictures, music, videos, templates, the public folder, program
// and data folders, temporary folder) in native form. Folders that removing
// an installation must never take away, however empty they are.
// Windows: the known folders. Linux: the XDG base and user folders.
std::vector<std::wstring> standardFolders();

}  // namespace platform
