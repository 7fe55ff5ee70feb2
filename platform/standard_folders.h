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

// The system's own folders, in native form: never a place to install into.
// Windows: the Windows and system folders, the program files folders, the
// program data and user profiles folders. Linux: the top-level folders of
// the file system hierarchy (/usr, /etc, /var, /opt, ...) and the main ones
// below /usr and /var.
std::vector<std::wstring> systemFolders();

}  // namespace platform
