#pragma once

#include <cstdint>
#include <string>

// Copying files, or a part of one, without taking the data through the
// program where the system can copy it itself.
namespace platform {

enum class FileCopy {
    Copied,
    ReadFailed,   // the source cannot be opened, or holds fewer bytes than asked
    WriteFailed,  // the target cannot be created or written (a full disk, say)
};

// Writes `length` bytes of the file `from`, starting at `offset`, into the
// file `to`, which is created or emptied first; a negative length copies to
// the end of `from`. On failure `to` may hold part of the data. A `to` that
// is `from` itself, or (on Linux) a link, is refused untouched. Linux:
// copy_file_range, which shares or copies the data inside the kernel, and
// plain reads and writes where the file systems refuse it. Windows:
// CopyFileW for a whole file, ReadFile and WriteFile for a part.
FileCopy copyFilePart(const std::wstring &from, std::int64_t offset, std::int64_t length,
                      const std::wstring &to);

}  // namespace platform
