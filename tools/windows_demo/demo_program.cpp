// The demo product's main program on Windows ("orvexa.exe" in the package the
// Windows tests install). It shows that it ran by appending a line to
// "orvexa_started.txt" in its own folder, naming its working folder, then
// stays running as the real terminal would, for at most ten minutes.
#include <windows.h>

#include <string>

namespace {

std::wstring ownFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

std::string utf8(const std::wstring &text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size,
                        nullptr, nullptr);
    return out;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    wchar_t workingFolder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, workingFolder);
    const std::string line = "started in " + utf8(workingFolder) + "\r\n";

    const std::wstring marker = ownFolder() + L"\\orvexa_started.txt";
    HANDLE file = CreateFileW(marker.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);

    Sleep(10 * 60 * 1000);
    return 0;
}
