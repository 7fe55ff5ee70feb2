// The folders an installation's removal must never take away, as Windows
// names them for the user running the tests.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/install_scope.h"
#include "platform/standard_folders.h"

namespace {

std::wstring folder(int csidl) {
    wchar_t path[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return L"";
    return path;
}

TEST(StandardFolders, HoldTheUsersAndTheSystemsFolders) {
    const std::vector<std::wstring> folders = platform::standardFolders();
    for (int csidl : {CSIDL_PROFILE, CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_APPDATA,
                      CSIDL_LOCAL_APPDATA, CSIDL_PROGRAM_FILES, CSIDL_STARTMENU, CSIDL_WINDOWS}) {
        const std::wstring expected = folder(csidl);
        SCOPED_TRACE(csidl);
        ASSERT_FALSE(expected.empty());
        EXPECT_NE(std::find(folders.begin(), folders.end(), expected), folders.end());
    }
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    ASSERT_GT(length, 3u);
    const std::wstring tempFolder(temp, length - 1);  // without the trailing backslash
    EXPECT_NE(std::find(folders.begin(), folders.end(), tempFolder), folders.end());
}

// Shortcuts go where the scope's users see them. Wine runs every program as
// an administrator, so a run for all users may write there.
TEST(StandardFolders, ShortcutFoldersFollowTheScope) {
    EXPECT_EQ(platform::desktopShortcutFolder(), folder(CSIDL_DESKTOPDIRECTORY));
    EXPECT_EQ(platform::programsMenuFolder(), folder(CSIDL_PROGRAMS));
    const platform::ScopedInstallScope allUsers(platform::InstallScope::AllUsers);
    EXPECT_EQ(platform::desktopShortcutFolder(), folder(CSIDL_COMMON_DESKTOPDIRECTORY));
    EXPECT_EQ(platform::programsMenuFolder(), folder(CSIDL_COMMON_PROGRAMS));
    EXPECT_NE(platform::desktopShortcutFolder(), folder(CSIDL_DESKTOPDIRECTORY));
    EXPECT_EQ(platform::allUsersWriteProblem(), L"");
}

}  // namespace
