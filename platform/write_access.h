#pragma once

#include <string>

// Why a path cannot be written, as far as the system tells without writing.
namespace platform {

enum class WriteBlock {
    None,                // nothing found in the way (the failure had another cause)
    PermissionDenied,    // the user may not write the nearest existing folder
    ReadOnlyFileSystem,  // the file system there is mounted read-only
    NameTooLong,         // a name on the path, or the whole path, is too long
};

// Looks at path (which need not exist) and the nearest folder on its way that
// exists. Linux: name lengths against pathconf's limits, statvfs's read-only
// flag, access(W_OK). Windows: a name longer than 255 characters, the
// volume's read-only flag, and the folder's access rights for the user.
WriteBlock writeBlock(const std::wstring &path);

}  // namespace platform
