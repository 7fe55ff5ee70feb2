#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include "platform/shell.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include "platform/win_com_scope.h"

namespace platform {
namespace {

std::wstring folderOf(const std::wstring &path) {
    const std::wstring::size_type cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

void notifyFolderUpdated(int csidl) {
    PIDLIST_ABSOLUTE items = nullptr;
    if (SUCCEEDED(SHGetFolderLocation(nullptr, csidl, nullptr, 0, &items)) && items) {
        SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_IDLIST, items, nullptr);
        CoTaskMemFree(items);
    }
}

}  // namespace

std::wstring linkFileSuffix() {
    return L".lnk";
}

// The shell takes the link's name and icon from its target.
bool createLink(const std::wstring &target, const std::wstring &linkPath, const LinkLook &look) {
    if (GetFileAttributesW(linkPath.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    ComScope com;
    IShellLinkW *link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void **>(&link)))) {
        return false;
    }
    bool saved = false;
    std::wstring arguments;
    for (const std::wstring &argument : look.arguments) {
        arguments += (arguments.empty() ? L"" : L" ") + argument;
    }
    if (SUCCEEDED(link->SetPath(target.c_str())) &&
        SUCCEEDED(link->SetWorkingDirectory(folderOf(target).c_str())) &&
        (arguments.empty() || SUCCEEDED(link->SetArguments(arguments.c_str())))) {
        IPersistFile *file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
            saved = SUCCEEDED(file->Save(linkPath.c_str(), TRUE));
            file->Release();
        }
    }
    link->Release();
    return saved;
}

void removeLinkIcon(const std::wstring &) {}

std::vector<std::wstring> linkIconFiles(const std::wstring &) {
    return {};
}

void menuEntriesChanged() {}

std::wstring menuCacheFile() {
    return {};
}

void unpinFromTaskbar(const std::wstring &linkPath) {
    ComScope com;
    ShellExecuteW(nullptr, L"taskbarunpin", linkPath.c_str(), nullptr, nullptr, SW_HIDE);
}

void refreshStartMenus() {
    notifyFolderUpdated(CSIDL_STARTMENU);
    notifyFolderUpdated(CSIDL_COMMON_STARTMENU);
}

// The program starts in its own folder, as from its shortcuts; otherwise it
// would inherit the installer's working folder (often Downloads). The shell
// passes on no handles of the installer's; a console program gets a console
// of its own instead of the installer's. The call waits only until the
// program is started, as the installer may end right after it.
bool openProgram(const std::wstring &programPath, std::uint32_t *processId) {
    ComScope com;
    const std::wstring folder = folderOf(programPath);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask =
        SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NO_CONSOLE;
    info.lpFile = programPath.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    const bool started = ShellExecuteExW(&info) != FALSE;
    if (processId) {
        *processId = started && info.hProcess ? GetProcessId(info.hProcess) : 0;
    }
    if (info.hProcess) {
        CloseHandle(info.hProcess);
    }
    return started;
}

}  // namespace platform
