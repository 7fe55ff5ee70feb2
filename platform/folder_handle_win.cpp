/*
 * Keeps a folder as a path plus open handles for it and the folders leading down to it from the
 * one first opened. Those handles deny delete sharing, which pins the folders so that paths built
 * below them keep leading to the same place. Entries are then opened by full path without
 * following reparse points, and renamed or deleted through that handle. Tree removal must let go
 * of its hold on a folder before deleting it.
 */
#include "platform/folder_handle.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>
#include <vector>

namespace platform {
namespace {

// Held folders may be read and written in, but never renamed or deleted.
HANDLE openFolder(const std::wstring &path) {
    return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The entry itself, a reparse point not followed.
HANDLE openEntry(const std::wstring &path, DWORD access) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Works in two ways: with volumeOut it reports the volume and ignores volume, as open needs for
// the first folder; without it the volume must match, as openBelow needs for the parts below. A
// junction also has the directory attribute, so the reparse bit is tested on its own.
bool plainFolder(HANDLE handle, DWORD volume, DWORD *volumeOut) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return false;
    }
    if (volumeOut) {
        *volumeOut = info.dwVolumeSerialNumber;
        return true;
    }
    return info.dwVolumeSerialNumber == volume;
}

std::wstring join(const std::wstring &folder, const std::wstring &name) {
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) {
        return folder + name;
    }
    return folder + L"\\" + name;
}

// Names are joined into full paths, so a separator or ".." would lead to another folder, and a
// colon could name a stream of a file.
bool validName(const std::wstring &name) {
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(L"\\/:") == std::wstring::npos;
}

bool makeWritable(HANDLE entry) {
    // The whole block is read and written back, so the time stamps in it keep their values.
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic)) {
        return false;
    }
    if ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return true;
    }
    basic.FileAttributes &= ~DWORD(FILE_ATTRIBUTE_READONLY);
    // Zero attributes in this call mean leave them as they are, so a file that was only read-only
    // would stay so; FILE_ATTRIBUTE_NORMAL clears it.
    if (basic.FileAttributes == 0) {
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    return SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic) != 0;
}

// The flag must match what is found: true for a real folder, false for everything else. A junction
// or a link to a folder counts as not a folder, so it is deleted with false.
bool deleteByHandle(const std::wstring &path, bool folder) {
    HANDLE entry = openEntry(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
    if (entry == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    bool removed = GetFileInformationByHandle(entry, &info) != 0;
    const bool isFolder = removed && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                          (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    removed = removed && isFolder == folder;
    // A read-only file cannot be marked for deletion. The result is not needed here, since the
    // marking below fails by itself if the attribute stayed. Folders are not made writable here;
    // removeTree does that through setFolderMode.
    if (removed && !folder) {
        makeWritable(entry);
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    removed = removed && SetFileInformationByHandle(entry, FileDispositionInfo, &disposition,
                                                    sizeof disposition) != 0;
    // The deletion takes effect when the last handle to the entry closes, so the name may remain
    // while another process still has it open.
    CloseHandle(entry);
    return removed;
}

}  // namespace

FolderHandle::~FolderHandle() {
    for (void *handle : handles) {
        CloseHandle(static_cast<HANDLE>(handle));
    }
}

FolderHandle::FolderHandle(FolderHandle &&other) noexcept
    : path(std::move(other.path)), handles(std::move(other.handles)), volume(other.volume) {
    // An empty list is what makes the source invalid and keeps its destructor from closing handles
    // that now belong here.
    other.handles.clear();
}

FolderHandle &FolderHandle::operator=(FolderHandle &&other) noexcept {
    // Without this check a self-assignment would close the handles it is about to keep.
    if (this != &other) {
        for (void *handle : handles) {
            CloseHandle(static_cast<HANDLE>(handle));
        }
        path = std::move(other.path);
        handles = std::move(other.handles);
        volume = other.volume;
        other.handles.clear();
    }
    return *this;
}

FolderHandle FolderHandle::open(const std::wstring &folderPath) {
    FolderHandle folder;
    HANDLE handle = openFolder(folderPath);
    if (handle == INVALID_HANDLE_VALUE) {
        return folder;
    }
    // Added before the check, so a refused folder is closed by the destructor.
    folder.handles.push_back(handle);
    DWORD serial = 0;
    if (!plainFolder(handle, 0, &serial)) {
        return FolderHandle();
    }
    folder.volume = serial;
    folder.path = folderPath;
    return folder;
}

// Builds a handle with a chain of its own: duplicates of all handles here, then one more for each
// part of relative. The result may therefore outlive this object.
FolderHandle FolderHandle::openBelow(const std::wstring &relative) const {
    FolderHandle below;
    if (!valid()) {
        return below;
    }
    below.volume = volume;
    below.path = path;
    // The way down stays held: the folders on it cannot be renamed or
    // replaced by a link while this handle lives.
    for (HANDLE handle : handles) {
        HANDLE copy = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                             DUPLICATE_SAME_ACCESS)) {
            return FolderHandle();
        }
        below.handles.push_back(copy);
    }
    std::size_t start = 0;
    // For "a/b" the first round takes a and sets start to 2, the second takes b and sets start to
    // 4, past the size of 3. An empty relative makes one round with an empty part, so the result
    // is a duplicate of this folder.
    while (start <= relative.size()) {
        std::size_t end = relative.find_first_of(L"/\\", start);
        if (end == std::wstring::npos) {
            end = relative.size();
        }
        const std::wstring part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == L".") {
            continue;
        }
        if (!validName(part)) {
            return FolderHandle();
        }
        // The folder above is already held when the next part is opened, so the path cannot be
        // redirected in between.
        below.path = join(below.path, part);
        HANDLE handle = openFolder(below.path);
        if (handle == INVALID_HANDLE_VALUE) {
            return FolderHandle();
        }
        below.handles.push_back(handle);
        if (!plainFolder(handle, volume, nullptr)) {
            return FolderHandle();
        }
    }
    return below;
}

bool FolderHandle::valid() const {
    return !handles.empty();
}

EntryKind FolderHandle::kindOf(const std::wstring &name) const {
    // An invalid handle or name also reads as Missing, so callers that treat Missing as success
    // must check both themselves.
    if (!valid() || !validName(name)) {
        return EntryKind::Missing;
    }
    HANDLE entry = openEntry(join(path, name), FILE_READ_ATTRIBUTES);
    if (entry == INVALID_HANDLE_VALUE) {
        return EntryKind::Missing;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = GetFileInformationByHandle(entry, &info) != 0;
    CloseHandle(entry);
    if (!read) {
        return EntryKind::Missing;
    }
    // Comes before the directory test, since a junction has both attributes.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return EntryKind::Link;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return info.dwVolumeSerialNumber == volume ? EntryKind::Directory : EntryKind::Other;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
        return EntryKind::Other;
    }
    return EntryKind::File;
}

Move FolderHandle::move(const std::wstring &name, const FolderHandle &to,
                        const std::wstring &toName) const {
    if (!valid() || !to.valid() || !validName(name) || !validName(toName)) {
        return Move::Failed;
    }
    // Renaming through a handle needs DELETE access, which a holder that does not share deletion
    // refuses; that shows up as InUse.
    HANDLE entry = openEntry(join(path, name), DELETE | SYNCHRONIZE);
    if (entry == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_SHARING_VIOLATION ? Move::InUse : Move::Failed;
    }
    const std::wstring target = join(to.path, toName);
    // The struct has room for one character of the name, and the target's bytes are added to its
    // full size. The buffer starts zeroed, so the name is followed by a terminator.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto *rename = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    // With no root directory the new name has to be a full path, hence the join with the target
    // folder's path.
    rename->RootDirectory = nullptr;
    // Counted in bytes without the terminator: a target of 20 characters gives 40.
    rename->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, target.c_str(), target.size() * sizeof(wchar_t));
    const bool moved =
        SetFileInformationByHandle(entry, FileRenameInfo, rename, DWORD(buffer.size())) != 0;
    // Read before CloseHandle, which could change it.
    const DWORD error = GetLastError();
    CloseHandle(entry);
    if (moved) {
        return Move::Moved;
    }
    switch (error) {
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return Move::TargetExists;
        case ERROR_NOT_SAME_DEVICE:
            return Move::OtherFileSystem;
        case ERROR_SHARING_VIOLATION:
            return Move::InUse;
        default:
            return Move::Failed;
    }
}

bool FolderHandle::makeFolder(const std::wstring &name) const {
    return valid() && validName(name) && CreateDirectoryW(join(path, name).c_str(), nullptr) != 0;
}

bool FolderHandle::removeFile(const std::wstring &name) const {
    return valid() && validName(name) && deleteByHandle(join(path, name), false);
}

bool FolderHandle::removeFolder(const std::wstring &name) const {
    return valid() && validName(name) && deleteByHandle(join(path, name), true);
}

bool FolderHandle::removeTree(const std::wstring &name) const {
    switch (kindOf(name)) {
        case EntryKind::Missing:
            // Nothing to remove is success, but only if the handle and the name were good.
            return valid() && validName(name);
        case EntryKind::Directory:
            break;
        case EntryKind::Link:
            // A junction or a link to a folder is a folder entry: removed
            // itself, never what it points to.
            return removeFile(name) || removeFolder(name);
        // Either a device or a folder whose volume differs, so the attributes are read again to
        // tell them apart.
        case EntryKind::Other: {
            HANDLE entry = openEntry(join(path, name), FILE_READ_ATTRIBUTES);
            BY_HANDLE_FILE_INFORMATION info{};
            const bool folder = entry != INVALID_HANDLE_VALUE &&
                                GetFileInformationByHandle(entry, &info) &&
                                (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (entry != INVALID_HANDLE_VALUE) {
                CloseHandle(entry);
            }
            return !folder && removeFile(name);  // a folder of another volume stays
        }
        default:
            return removeFile(name);
    }
    // A read-only folder cannot be deleted, and removeFolder does not clear the attribute. A
    // failure here shows up later, when the folder itself is to be removed.
    setFolderMode(name, 0700);
    bool removed = true;
    {
        // Held only while its entries go: a held folder cannot be deleted.
        const FolderHandle folder = openBelow(name);
        if (!folder.valid()) {
            return false;
        }
        // The names are gathered first and the search closed, so entries are not removed while the
        // listing runs and the search does not keep the folder open.
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found{};
        HANDLE listing = FindFirstFileExW(join(folder.path, L"*").c_str(), FindExInfoBasic, &found,
                                          FindExSearchNameMatch, nullptr, 0);
        if (listing == INVALID_HANDLE_VALUE) {
            return false;
        }
        do {
            const std::wstring entry = found.cFileName;
            if (entry != L"." && entry != L"..") {
                names.push_back(entry);
            }
        } while (FindNextFileW(listing, &found));
        FindClose(listing);
        for (const std::wstring &entry : names) {
            // The call stands before removed, so the other entries still go after one has failed.
            removed = folder.removeTree(entry) && removed;
        }
    }
    // By now the block has released the folder. It is skipped when an entry stayed, since only an
    // empty folder can be deleted.
    return removed && removeFolder(name);
}

bool FolderHandle::setFolderMode(const std::wstring &name, unsigned mode) const {
    if (!valid() || !validName(name)) {
        return false;
    }
    HANDLE entry = openEntry(join(path, name), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
    if (entry == INVALID_HANDLE_VALUE) {
        return false;
    }
    FILE_BASIC_INFO basic{};
    // A link is refused, so the attribute is not changed on the link itself.
    bool set = GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic) != 0 &&
               (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (set) {
        // Only the owner's write bit matters: 0755 clears the read-only attribute and 0555 sets
        // it. On a folder the directory attribute keeps the value from becoming zero.
        if (mode & 0200) {
            basic.FileAttributes &= ~DWORD(FILE_ATTRIBUTE_READONLY);
        } else {
            basic.FileAttributes |= FILE_ATTRIBUTE_READONLY;
        }
        set = SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic) != 0;
    }
    CloseHandle(entry);
    return set;
}

}  // namespace platform
