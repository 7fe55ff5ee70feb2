/*
 * Opens a Restart Manager session, registers the one file with it and turns the processes it
 * reports into display texts. A failure at any step leaves the list empty, so an empty result does
 * not prove that nobody holds the file.
 */
#include "platform/programs_using.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <restartmanager.h>

namespace platform {

std::vector<std::wstring> programsUsing(const std::wstring &path) {
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (RmStartSession(&session, 0, key) != ERROR_SUCCESS) {
        return {};
    }
    std::vector<std::wstring> programs;
    LPCWSTR files[] = {path.c_str()};
    if (RmRegisterResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
        std::vector<RM_PROCESS_INFO> found(8);
        // The set of programs can grow between two calls, so an array that is too small is
        // enlarged to the reported need plus 4 and the list asked for again, three calls at most.
        for (int attempt = 0; attempt < 3; ++attempt) {
            UINT needed = 0;
            UINT count = UINT(found.size());
            DWORD reasons = 0;
            const DWORD result = RmGetList(session, &needed, &count, found.data(), &reasons);
            if (result == ERROR_MORE_DATA) {
                found.resize(needed + 4);
                continue;
            }
            if (result == ERROR_SUCCESS) {
                for (UINT i = 0; i < count && i < found.size(); ++i) {
                    programs.push_back(std::wstring(found[i].strAppName) + L" (" +
                                       std::to_wstring(found[i].Process.dwProcessId) + L")");
                }
            }
            break;
        }
    }
    RmEndSession(session);
    return programs;
}

}  // namespace platform
