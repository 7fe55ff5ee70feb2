// Shell services of the platform layer under Wine: links, the taskbar verb,
// the start-menu notification and starting the installed program.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/locations.h"
#include "platform/processes.h"
#include "platform/shell.h"
#include "test_support.h"

namespace {

bool fileExists(const std::wstring &path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Both strings stay empty when a step of reading fails, so a comparison with the expected path
// then fails too.
struct LinkContent {
    std::wstring target;
    std::wstring workingFolder;
};

// Loads the link file through COM and copies out two fields. The calling thread must have COM
// initialised, which the Shell fixture does in SetUp. A link that cannot be created or loaded
// gives two empty strings, not an error.
LinkContent readLink(const std::wstring &linkPath) {
    LinkContent content;
    IShellLinkW *link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void **>(&link)))) {
        return content;
    }
    IPersistFile *file = nullptr;
    // The file side and the link side are two interfaces of one object: Load on this one fills
    // what the getters of the other return. Each holds its own reference, so both are released.
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
        if (SUCCEEDED(file->Load(linkPath.c_str(), STGM_READ))) {
            // The target from the link's item list, which holds it in UTF-16.
            // (GetPath answers from the ANSI path block under Wine, which
            // turns Chinese names into "?" outside a Chinese code page.)
            wchar_t buffer[MAX_PATH] = {};
            PIDLIST_ABSOLUTE items = nullptr;
            if (SUCCEEDED(link->GetIDList(&items)) && items) {
                if (SHGetPathFromIDListW(items, buffer))
                    content.target = buffer;
                CoTaskMemFree(items);
            }
            // The buffer still holds the target here; clearing it keeps that path from passing for
            // the working folder.
            buffer[0] = L'\0';
            if (SUCCEEDED(link->GetWorkingDirectory(buffer, MAX_PATH))) {
                content.workingFolder = buffer;
            }
        }
        file->Release();
    }
    link->Release();
    return content;
}

// Gives each test its own temporary folder and a COM apartment on the test's thread. Threads a
// test starts do not share that apartment.
class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        // TempDir reports failure only by an empty path. Without this check, dir.file(L"a") would
        // be "\a", a file at the root of the current drive.
        ASSERT_FALSE(dir.path().empty());
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override { CoUninitialize(); }

    orv_test::TempDir dir;
};

TEST_F(Shell, LinkPointsAtTheTargetAndItsFolder) {
    const std::wstring folder = dir.file(L"Orvexa股票");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring target = folder + L"\\orvexa.exe";
    ASSERT_TRUE(orv_test::copyTestChild(target));
    const std::wstring linkPath = dir.file(L"Orvexa股票金融终端.lnk");

    ASSERT_TRUE(platform::createLink(target, linkPath));
    const LinkContent content = readLink(linkPath);
    EXPECT_EQ(content.target, target);
    EXPECT_EQ(content.workingFolder, folder);

    // A false result alone would not show that the file was left as it was, so the link is read
    // again and must still name the first target.
    EXPECT_FALSE(platform::createLink(dir.file(L"other.exe"), linkPath)) << "link replaced";
    EXPECT_EQ(readLink(linkPath).target, target);
}

// The installer unpins the previous installation's start-menu link after
// deleting it; the verb must come back at once whether or not the file exists.
TEST_F(Shell, TaskbarUnpinReturnsForMissingAndExistingLinks) {
    const std::wstring existing = dir.file(L"Orvexa股票金融终端.lnk");
    ASSERT_TRUE(orv_test::copyTestChild(dir.file(L"orvexa.exe")));
    ASSERT_TRUE(platform::createLink(dir.file(L"orvexa.exe"), existing));
    // The first path lies in a subfolder that is never created, so both the link and its parent
    // are missing; the second is the link made above.
    const std::wstring paths[] = {dir.file(L"Orvexa股票\\Orvexa股票金融终端.lnk"), existing};
    for (const std::wstring &path : paths) {
        // Runs on a thread of its own, so a verb that hangs fails this check after 20 seconds
        // instead of blocking the whole test program.
        EXPECT_TRUE(orv_test::finishesWithin(20 * 1000, [&] { platform::unpinFromTaskbar(path); }))
            << "taskbarunpin hangs";
    }
}

// Records the shell notifications a window receives, by registration.
const UINT userStartMenuChanged = WM_APP + 1;
const UINT commonStartMenuChanged = WM_APP + 2;
// Global because the window procedure is a plain function without a pointer to the test. It is
// filled only while messages are dispatched to the probe window.
std::vector<UINT> notifications;

// Registered without SHCNRF_NewDelivery, so lParam carries the event itself. Everything else must
// reach DefWindowProcW: answering WM_NCCREATE with 0, for example, would make CreateWindowExW
// fail.
LRESULT CALLBACK recordNotification(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if ((message == userStartMenuChanged || message == commonStartMenuChanged) &&
        lParam == SHCNE_UPDATEDIR) {
        notifications.push_back(message);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Returns the registration's id for SHChangeNotifyDeregister. 0 means failure, whether the folder
// was not found or the registration was refused.
ULONG watchFolder(HWND window, int csidl, UINT message) {
    PIDLIST_ABSOLUTE folder = nullptr;
    if (FAILED(SHGetFolderLocation(nullptr, csidl, nullptr, 0, &folder)))
        return 0;
    // FALSE leaves out subfolders: only an event for the start menu folder itself counts.
    SHChangeNotifyEntry entry{folder, FALSE};
    const ULONG id = SHChangeNotifyRegister(window, SHCNRF_ShellLevel | SHCNRF_InterruptLevel,
                                            SHCNE_UPDATEDIR, message, 1, &entry);
    CoTaskMemFree(folder);
    return id;
}

TEST_F(Shell, StartMenuRefreshNotifiesBothStartMenus) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = recordNotification;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"OrvNotificationProbe";
    ASSERT_TRUE(RegisterClassW(&windowClass));
    // A message-only window is never shown, yet it has a procedure and receives the notifications.
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    const ULONG user = watchFolder(window, CSIDL_STARTMENU, userStartMenuChanged);
    const ULONG common = watchFolder(window, CSIDL_COMMON_STARTMENU, commonStartMenuChanged);
    ASSERT_NE(user, 0u);
    ASSERT_NE(common, 0u);

    notifications.clear();
    platform::refreshStartMenus();
    const ULONGLONG deadline = GetTickCount64() + 10 * 1000;
    MSG msg;
    // Dispatching is what calls recordNotification, so the test has to pump messages itself. It
    // stops at two notifications or after ten seconds.
    while (notifications.size() < 2 && GetTickCount64() < deadline) {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        } else {
            // With an empty queue this sleeps until a message arrives, but at most 50 ms, so the
            // deadline is still checked when nothing comes.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
    }
    // Comparing the whole list also fixes the order, the user's menu before the common one, and
    // fails if one folder was reported twice.
    EXPECT_EQ(notifications, (std::vector<UINT>{userStartMenuChanged, commonStartMenuChanged}));

    SHChangeNotifyDeregister(user);
    SHChangeNotifyDeregister(common);
    DestroyWindow(window);
}

// Writes the id only on a match, so callers set it to 0 first and read 0 as "not found". The name
// must match exactly, including its case.
bool findProcess(const std::string &name, platform::ProcessId *id) {
    const auto processes = platform::runningProcesses();
    for (const platform::RunningProcess &process :
         processes ? *processes : decltype(*processes){}) {
        if (process.executableName == name) {
            *id = process.id;
            return true;
        }
    }
    return false;
}

TEST_F(Shell, OpenProgramStartsIt) {
    const std::wstring program = dir.file(L"orv_open_probe.exe");
    ASSERT_TRUE(orv_test::copyTestChild(program));
    std::uint32_t started = 0;
    ASSERT_TRUE(platform::openProgram(program, &started));

    platform::ProcessId id = 0;
    const ULONGLONG deadline = GetTickCount64() + 10 * 1000;
    // The new process need not be listed the moment openProgram returns, so the list is polled
    // every 20 ms.
    while (!findProcess("orv_open_probe.exe", &id) && GetTickCount64() < deadline)
        Sleep(20);
    ASSERT_NE(id, 0u) << "the program did not start";
    EXPECT_EQ(started, id);
    // Left alone, the child would idle for a minute, and its running image would keep the
    // temporary folder from being deleted.
    EXPECT_TRUE(platform::terminateProcess(id));

    // Starts at 99 so that the 0 expected below can only have been written by openProgram.
    std::uint32_t none = 99;
    EXPECT_FALSE(platform::openProgram(dir.file(L"missing.exe"), &none));
    EXPECT_EQ(none, 0u);
}

// The demo product's program notes its working folder in a marker beside it.
TEST_F(Shell, OpenProgramStartsItInItsOwnFolder) {
    // The space and the Chinese characters make a path that breaks if it is split at blanks or
    // squeezed through an ANSI code page.
    const std::wstring folder = dir.file(L"Orvexa 股票");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring program = folder + L"\\orv_open_demo.exe";
    const std::wstring demo = orv_test::moduleDirectory() + L"\\windows_demo\\orvexa.exe";
    ASSERT_TRUE(CopyFileW(demo.c_str(), program.c_str(), FALSE));
    ASSERT_TRUE(platform::openProgram(program));

    const std::wstring marker = folder + L"\\orvexa_started.txt";
    const ULONGLONG deadline = GetTickCount64() + 10 * 1000;
    while (GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES &&
           GetTickCount64() < deadline)
        Sleep(20);
    platform::ProcessId id = 0;
    // Ended before the assertions below, which could leave the test early and the demo running.
    if (findProcess("orv_open_demo.exe", &id))
        platform::terminateProcess(id);

    // Sharing for writing lets this open succeed even while the demo still has the marker open.
    HANDLE in = CreateFileW(marker.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(in, INVALID_HANDLE_VALUE) << "the program did not start";
    char buffer[1024] = {};
    DWORD got = 0;
    ReadFile(in, buffer, sizeof(buffer) - 1, &got, nullptr);
    CloseHandle(in);
    const std::string line(buffer, got);
    // A length of -1 makes the size include the closing zero: for "C:\a" it is 5, so the string
    // gets 4 characters and the second call's zero lands on the string's own terminator.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string folderUtf8(size - 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), -1, &folderUtf8[0], size, nullptr, nullptr);
    EXPECT_EQ(line, "started in " + folderUtf8 + "\r\n");
}

// Holds only while the test program is built under exactly this name.
TEST(Locations, InstallerFileIsTheRunningProgram) {
    EXPECT_EQ(platform::installerFilePath(),
              orv_test::moduleDirectory() + L"\\orv_shell_win_test.exe");
}

// Installers are published under names with versions and more dots; the
// path must still be the file that runs, not one cut at its first dot.
TEST(Locations, InstallerFileKeepsEveryDotOfItsName) {
    orv_test::TempDir dir;
    for (const std::wstring name :
         {L"orvexa_setup_1.0.2.exe", L"orvexa.setup.exe", L"Orvexa股票 安装.v2.exe"}) {
        const std::wstring program = dir.file(name);
        const std::wstring report = dir.file(L"own-path.txt");
        ASSERT_TRUE(orv_test::copyTestChild(program));
        orv_test::ChildProcess child;
        // The report path is quoted because the temporary folder's path may contain spaces. The
        // child recreates the file on each run, so no earlier name remains in it.
        ASSERT_TRUE(child.start(program, L"own-path \"" + report + L"\""));
        ASSERT_TRUE(child.waitForExit(20 * 1000));
        ASSERT_EQ(child.exitCode(), 0u);

        HANDLE in =
            CreateFileW(report.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(in, INVALID_HANDLE_VALUE);
        wchar_t buffer[MAX_PATH] = {};
        DWORD got = 0;
        ReadFile(in, buffer, sizeof(buffer) - sizeof(wchar_t), &got, nullptr);
        CloseHandle(in);
        // The child writes UTF-16 without a closing zero, so the byte count gives the length: 40
        // bytes are 20 characters.
        EXPECT_EQ(std::wstring(buffer, got / sizeof(wchar_t)), program);
    }
}

}  // namespace
