// Checks the prefix settings the other Windows tests rely on: windows and
// message queues work without a display, and a crashing program ends at once
// with a failing exit code instead of passing or hanging in a dialog.
#include <windows.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

TEST(WineEnvironment, WindowsAndMessageQueuesWorkHeadless) {
    HWND window = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr) << "no window without a display: is the null driver set?";
    ASSERT_TRUE(PostMessageW(window, WM_USER + 1, 7, 0));
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, window, WM_USER + 1, WM_USER + 1, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    DestroyWindow(window);
}

TEST(WineEnvironment, CrashingProgramEndsWithFailureCode) {
    orv_test::ChildProcess child;
    ASSERT_TRUE(child.start(orv_test::moduleDirectory() + L"\\orv_test_child.exe", L"crash"));
    ASSERT_TRUE(child.waitForExit(30 * 1000)) << "crash did not end the program";
    EXPECT_EQ(child.exitCode(), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
}

}  // namespace
