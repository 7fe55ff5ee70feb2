// The demo product's uninstaller on Windows ("UnInstall.exe" in the package
// the Windows tests install): removes what the installer registered (uninstall
// entry, autorun value, shortcuts) and the product's files beside it.
#include <shlobj.h>
#include <windows.h>

#include <string>

#include "platform/registration.h"

namespace {

const wchar_t kProduct[] = L"Orvexa股票";
const wchar_t kLinkName[] = L"Orvexa股票金融终端.lnk";
const wchar_t kUninstallLinkName[] = L"卸载Orvexa股票金融终端.lnk";

std::wstring folderPath(int csidl) {
    wchar_t path[MAX_PATH] = {};
    return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, 0, path)) ? path : L"";
}

// Deletes the files and folders inside `folder`, except the file `keep`.
void removeContents(const std::wstring &folder, const std::wstring &keep) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = folder + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            removeContents(path, keep);
            RemoveDirectoryW(path.c_str());
        } else if (lstrcmpiW(path.c_str(), keep.c_str()) != 0) {
            DeleteFileW(path.c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const platform::UninstallEntry entry = platform::readUninstallEntry(kProduct);
    if (entry.installPath.empty())
        return 0;
    platform::removeAutorun(entry.exeName);
    platform::clearUninstallEntry(kProduct);

    const std::wstring startMenu = folderPath(CSIDL_PROGRAMS) + L"\\" + kProduct;
    DeleteFileW((folderPath(CSIDL_DESKTOPDIRECTORY) + L"\\" + kLinkName).c_str());
    DeleteFileW((startMenu + L"\\" + kLinkName).c_str());
    DeleteFileW((startMenu + L"\\" + kUninstallLinkName).c_str());
    RemoveDirectoryW(startMenu.c_str());

    // The running uninstaller cannot delete itself; it goes with the next
    // restart, and its folder with it.
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    removeContents(entry.installPath, self);
    MoveFileExW(self, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    MoveFileExW(entry.installPath.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return 0;
}
