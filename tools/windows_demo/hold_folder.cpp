// Holds a folder or a file open the way Windows Explorer, a command prompt or
// an editor may: a handle shared for reading and writing but not for
// deletion, so the folder or file cannot be renamed or removed while it is
// held. Used by the Windows tests:  hold_folder PATH  (holds it until killed;
// prints "holding" once it is open, for the tests to wait on).
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t **argv) {
    if (argc != 2) {
        return 64;
    }
    HANDLE folder = CreateFileW(argv[1], FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return 1;
    }
    std::puts("holding");
    std::fflush(stdout);
    Sleep(INFINITE);
    CloseHandle(folder);
    return 0;
}
