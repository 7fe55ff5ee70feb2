// Free space of the file system that holds a folder, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/disk_space.h"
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

}  // namespace
