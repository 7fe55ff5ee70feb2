#pragma once

#include <cstdint>
#include <string>

// What a regular file looks like from outside, without reading it: its
// identity, size and the times of its last content change and last status
// change (a write, a rename, a mode change). A file whose stamp equals an
// earlier one has not been changed since, except within one tick of the file
// system's clock (see isRacy).
namespace platform {

struct FileStamp {
    std::uint64_t device = 0;   // Windows: the volume serial number
    std::uint64_t inode = 0;    // Windows: the file id
    std::int64_t size = -1;     // -1: no stamp (missing, not a regular file, a link)
    std::int64_t modified = 0;  // Linux: nanoseconds; Windows: 100-ns units
    std::int64_t changed = 0;
    // Not part of the stamp's text or comparison (a mode change moves
    // `changed`): the permission bits, on Windows 0444 for a read-only file
    // and 0666 otherwise.
    unsigned mode = 0;
    bool valid() const { return size >= 0; }
    bool operator==(const FileStamp &other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified == other.modified && changed == other.changed;
    }
    bool operator!=(const FileStamp &other) const { return !(*this == other); }
};

// The stamp of the entry at path; a link at the end of path is not followed.
FileStamp fileStamp(const std::wstring &path);

// As text, "device:inode:size:modified:changed", and back (false for text
// of another form).
std::string stampText(const FileStamp &stamp);
bool parseStampText(const std::string &text, FileStamp *stamp);

// Whether a stamp taken no later than `reference` (a time in the stamp's
// units, e.g. the modification time of the file the stamps were written to)
// cannot tell a later change: the file changed within the same clock tick,
// so a change right after the stamp was taken may have left it as it was.
bool isRacy(const FileStamp &stamp, std::int64_t reference);

}  // namespace platform
