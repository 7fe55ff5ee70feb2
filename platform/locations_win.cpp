#include "platform/locations.h"

#include <windows.h>

namespace platform {

std::wstring defaultInstallDir() {
    return L"C:\\Orvexa";
}

std::wstring installerFilePath() {
    std::wstring module(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, &module[0], static_cast<DWORD>(module.size()));
        if (length == 0) {
            return {};
        }
        if (length < module.size()) {
            module.resize(length);
            break;
        }
        module.resize(module.size() * 2);
    }
    // The folder, then the file name up to its first dot, then ".exe".
    const std::wstring::size_type slash = module.find_last_of(L"\\/");
    const std::wstring folder =
        slash == std::wstring::npos ? std::wstring() : module.substr(0, slash);
    std::wstring name = slash == std::wstring::npos ? module : module.substr(slash + 1);
    const std::wstring::size_type dot = name.find(L'.');
    if (dot != std::wstring::npos) {
        name.resize(dot);
    }
    return folder + L"\\" + name + L".exe";
}

}  // namespace platform
