/*
 * Builds the Windows default folder, the installer's own path and the per-user state folder afresh
 * on each call.
 */
#include "platform/locations.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace platform {

std::wstring defaultInstallDir(const std::wstring &folderName) {
    return L"C:\\" + folderName;
}

std::wstring installerFilePath() {
    std::wstring module(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, &module[0], static_cast<DWORD>(module.size()));
        if (length == 0) {
            return {};
        }
        // A path that was cut off gives a length equal to the buffer size, so only a smaller one
        // is whole: 300 characters fail with 260 and fit after doubling to 520.
        if (length < module.size()) {
            module.resize(length);
            break;
        }
        module.resize(module.size() * 2);
    }
    // The real file, whatever its name: "orvexa_setup_1.0.2.exe" carries its own package.
    return module;
}

std::wstring installerStateDir() {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(
            SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &path)) &&
        path && *path) {
        folder = std::wstring(path) + L"\\orvexa_setup";
    }
    // Needed after a failed call too; a null pointer is ignored.
    CoTaskMemFree(path);
    return folder;
}

}  // namespace platform
