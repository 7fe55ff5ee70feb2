// Free space of the file system that holds a folder, and flushing a tree of
// files to the disk, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/disk_space.h"
#include "platform/flush_to_disk.h"
#include "test_support.h"

namespace {

TEST(DiskSpace, AnExistingFolderHasSpaceAMissingOneIsUnknown) {
    orv_test::TempDir dir;
    ULARGE_INTEGER available{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(dir.path().c_str(), &available, nullptr, nullptr));

    const std::int64_t free = platform::freeDiskSpace(dir.path());
    EXPECT_GT(free, 0);
    // The same figure as the system's own, give or take what others wrote.
    EXPECT_NEAR(static_cast<double>(free), static_cast<double>(available.QuadPart), 64e6);

    EXPECT_EQ(platform::freeDiskSpace(dir.file(L"missing\\deeper")), -1);
    EXPECT_EQ(platform::freeDiskSpace(L""), -1);
}

TEST(FlushToDisk, FlushesEveryFileBelowAFolder) {
    orv_test::TempDir dir;
    ASSERT_TRUE(CreateDirectoryW(dir.file(L"sub").c_str(), nullptr));
    for (const std::wstring name : {L"a.dat", L"sub\\b.dat"}) {
        const HANDLE file = CreateFileW(dir.file(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, "data", 4, &written, nullptr));
        CloseHandle(file);
    }
    EXPECT_TRUE(platform::flushToDisk(dir.path()));
    EXPECT_FALSE(platform::flushToDisk(dir.file(L"missing")));
}

}  // namespace
