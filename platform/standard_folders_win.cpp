/*
 * Asks the Windows shell for the paths of two fixed sets of known folders and returns them as wide
 * strings in table order. Both functions use the same loop and share no state. A folder the shell
 * gives no path for is left out, so a position in the result does not tell which folder it is. The
 * first list ends with the temporary folder when that can be read.
 */
#include "platform/standard_folders.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace platform {

std::vector<std::wstring> standardFolders() {
    static const KNOWNFOLDERID *const known[] = {
        &FOLDERID_Profile,        &FOLDERID_Desktop,       &FOLDERID_Documents,
        &FOLDERID_Downloads,      &FOLDERID_Music,         &FOLDERID_Pictures,
        &FOLDERID_Videos,         &FOLDERID_Templates,     &FOLDERID_Favorites,
        &FOLDERID_Public,         &FOLDERID_PublicDesktop, &FOLDERID_PublicDocuments,
        &FOLDERID_RoamingAppData, &FOLDERID_LocalAppData,  &FOLDERID_ProgramData,
        &FOLDERID_StartMenu,      &FOLDERID_Programs,      &FOLDERID_CommonStartMenu,
        &FOLDERID_CommonPrograms, &FOLDERID_ProgramFiles,  &FOLDERID_ProgramFilesX86,
        &FOLDERID_Windows,        &FOLDERID_System,        &FOLDERID_UserProfiles,
    };
    std::vector<std::wstring> folders;
    for (const KNOWNFOLDERID *id : known) {
        PWSTR path = nullptr;
        // KF_FLAG_DONT_VERIFY yields the path without checking that the folder exists, so a listed
        // folder may be absent from the disk.
        if (SUCCEEDED(SHGetKnownFolderPath(*id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path &&
            *path) {
            folders.emplace_back(path);
        }
        // The string belongs to the caller even after a failed call; CoTaskMemFree accepts null.
        CoTaskMemFree(path);
    }
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    // GetTempPathW returns 0 on failure and the size it needs, above MAX_PATH, when the buffer is
    // too small; temp is usable in neither case.
    if (length > 0 && length <= MAX_PATH) {
        std::wstring folder(temp, length);
        if (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) {
            folder.pop_back();
        }
        folders.push_back(folder);
    }
    return folders;
}

std::vector<std::wstring> systemFolders() {
    static const KNOWNFOLDERID *const known[] = {
        &FOLDERID_Windows,
        &FOLDERID_System,
        &FOLDERID_SystemX86,
        &FOLDERID_ProgramFiles,
        &FOLDERID_ProgramFilesX86,
        &FOLDERID_ProgramFilesX64,
        &FOLDERID_ProgramFilesCommon,
        &FOLDERID_ProgramFilesCommonX86,
        &FOLDERID_ProgramData,
        &FOLDERID_UserProfiles,
        &FOLDERID_Public,
    };
    std::vector<std::wstring> folders;
    for (const KNOWNFOLDERID *id : known) {
        PWSTR path = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(*id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path &&
            *path) {
            folders.emplace_back(path);
        }
        CoTaskMemFree(path);
    }
    return folders;
}

}  // namespace platform
