#pragma once

#include <string>

namespace platform {

// A name by which the file open as descriptor fd (QFile::handle()) can be
// opened again for reading and is sure to give that same file, even when
// path, the name it was opened by, names another file by then. Linux:
// /proc/self/fd/<fd> while /proc is mounted, else path. Windows: path, as a
// file open there cannot be deleted or renamed until it is closed.
std::wstring reopenableName(int fd, const std::wstring &path);

}  // namespace platform
