// The demo product's uninstaller on Windows ("UnInstall.exe" in the package
// the Windows tests install): removes what the installer registered (uninstall
// entry, autorun value, shortcuts), then the files and folders the
// installer's record lists; whatever else the folder holds is the user's.
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/registration.h"

namespace {

const wchar_t kProduct[] = L"Orvexa股票";
const wchar_t kLinkName[] = L"Orvexa股票金融终端.lnk";
const wchar_t kUninstallLinkName[] = L"卸载Orvexa股票金融终端.lnk";

std::wstring folderPath(int csidl) {
    wchar_t path[MAX_PATH] = {};
    return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, 0, path)) ? path : L"";
}

std::wstring fromUtf8(const std::string &text) {
    const int chars =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(chars > 0 ? chars : 0), L'\0');
    if (chars > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                            chars);
    }
    return wide;
}

std::string readFile(const std::wstring &path) {
    std::string content;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return content;
    }
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        content.append(buffer, read);
    }
    CloseHandle(file);
    return content;
}

// A record path as a path below folder: "" for one that is escaped, leaves
// the folder, or passes through a link or junction on the way.
std::wstring placeBelow(const std::wstring &folder, const std::string &relative) {
    if (relative.empty() || relative.find('%') != std::string::npos ||
        relative.find(':') != std::string::npos || relative.find('\\') != std::string::npos ||
        relative[0] == '/') {
        return L"";
    }
    std::wstring path = folder;
    std::size_t start = 0;
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string part = relative.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return L"";
        }
        path += L"\\" + fromUtf8(part);
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            return L"";
        }
        start = end + 1;
    }
    return path;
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

    const std::wstring folder = entry.installPath;
    const std::wstring recordFolder = folder + L"\\.orvexa_setup";
    const std::string record = readFile(recordFolder + L"\\record");
    std::vector<std::wstring> folders;
    bool createdFolder = false;
    std::string left;
    int leftCount = 0;
    std::size_t start = 0;
    while (start < record.size()) {
        std::size_t end = record.find('\n', start);
        if (end == std::string::npos) {
            end = record.size();
        }
        const std::string line = record.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> fields;
        for (std::size_t from = 0;;) {
            const std::size_t tab = line.find('\t', from);
            fields.push_back(
                line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos)
                break;
            from = tab + 1;
        }
        if (fields[0] == "file" && fields.size() == 4) {
            const std::wstring path = placeBelow(folder, fields[3]);
            // The running uninstaller cannot delete itself: it stays recorded,
            // so that the next installation takes it over. (A deletion at the
            // next restart would take the next installation's file instead.)
            // A read-only file must lose that attribute before it can go.
            if (!path.empty()) {
                const DWORD attributes = GetFileAttributesW(path.c_str());
                if (attributes != INVALID_FILE_ATTRIBUTES &&
                    (attributes & FILE_ATTRIBUTE_READONLY)) {
                    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
                }
            }
            if (!path.empty() && !DeleteFileW(path.c_str()) &&
                GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
                left += line + "\n";
                ++leftCount;
            }
        } else if (fields[0] == "dir" && fields.size() == 2) {
            const std::wstring path = placeBelow(folder, fields[1]);
            if (!path.empty())
                folders.push_back(path);
        } else if (fields[0] == "created-folder" && fields.size() == 2) {
            createdFolder = fields[1] == "yes";
        }
    }
    // Deepest first; a folder that still holds something stays.
    std::sort(folders.begin(), folders.end(),
              [](const std::wstring &a, const std::wstring &b) { return a.size() > b.size(); });
    for (const std::wstring &path : folders) {
        RemoveDirectoryW(path.c_str());
    }
    if (record.empty()) {
        return 0;
    }
    const std::wstring recordFile = recordFolder + L"\\record";
    if (leftCount == 0) {
        DeleteFileW(recordFile.c_str());
        RemoveDirectoryW(recordFolder.c_str());
        if (createdFolder) {
            RemoveDirectoryW(folder.c_str());
        }
        return 0;
    }
    // The record of what is left.
    const std::string rest = "orvexa_setup record 1\ncreated-folder\t" +
                             std::string(createdFolder ? "yes" : "no") + "\n" + left + "end\t" +
                             std::to_string(leftCount) + "\n";
    HANDLE file = CreateFileW(recordFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr);
        CloseHandle(file);
    }
    return 0;
}
