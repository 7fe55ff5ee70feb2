// Stand-in for another program in the Windows tests. Copies of it run under
// names such as "orvexa.exe". Without arguments it idles for a minute (tests
// end it sooner; the limit keeps a forgotten copy from living on); with
// "crash" it dies of an access violation; with "own-path FILE" it writes the
// path the installer would read its package from into FILE (UTF-16) and ends.
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/locations.h"

namespace {

int writeOwnPath(const char *file) {
    const std::wstring path = platform::installerFilePath();
    HANDLE out = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return 2;
    DWORD written = 0;
    const DWORD bytes = static_cast<DWORD>(path.size() * sizeof(wchar_t));
    const bool ok = WriteFile(out, path.data(), bytes, &written, nullptr) && written == bytes;
    CloseHandle(out);
    return ok ? 0 : 3;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "crash") == 0) {
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    }
    if (argc > 2 && std::strcmp(argv[1], "own-path") == 0)
        return writeOwnPath(argv[2]);
    Sleep(60 * 1000);
    return 0;
}
