// Free space of the file system that holds a folder, flushing a tree of
// files to the disk, and copying a file or a part of one, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/disk_space.h"
#include "platform/file_copy.h"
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

    // The answer for a missing folder is -1, not the space of the nearest parent that exists.
    EXPECT_EQ(platform::freeDiskSpace(dir.file(L"missing\\deeper")), -1);
    EXPECT_EQ(platform::freeDiskSpace(L""), -1);
}

TEST(FlushToDisk, FlushesEveryFileBelowAFolder) {
    orv_test::TempDir dir;
    ASSERT_TRUE(CreateDirectoryW(dir.file(L"sub").c_str(), nullptr));
    // One file lies in the folder itself and one a level deeper, so the tree has a subfolder to go
    // through.
    for (const std::wstring name : {L"a.dat", L"sub\\b.dat"}) {
        const HANDLE file = CreateFileW(dir.file(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, "data", 4, &written, nullptr));
        CloseHandle(file);
    }
    EXPECT_TRUE(platform::flushToDisk(dir.path()));
    // A missing folder counts as a failure, not as an empty tree with nothing to flush.
    EXPECT_FALSE(platform::flushToDisk(dir.file(L"missing")));
}

// The attributes apply once the file is created, so a read-only file can still be filled through
// this handle. Calling it again on that file would fail, as CREATE_ALWAYS cannot overwrite a
// read-only file.
bool writeBytes(const std::wstring &path, const std::string &bytes, DWORD attributes) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

// Returns an empty string when the file cannot be opened, so compare the result with non-empty
// content only. It shares reading alone: while another handle is open for writing, the open fails.
std::string readBytes(const std::wstring &path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string bytes;
    if (file == INVALID_HANDLE_VALUE) {
        return bytes;
    }
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        bytes.append(buffer, got);
    }
    CloseHandle(file);
    return bytes;
}

TEST(FileCopy, CopiesAWholeFileOrAPartAndTellsWhichSideFailed) {
    orv_test::TempDir dir;
    // 3150049 bytes, not a multiple of any usual block size, so that the last block of a copy is a
    // partial one.
    std::string bytes(3 * 1024 * 1024 + 4321, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Spreads the index over the byte values (index 0 gives 0, index 1 gives 0xBB), so that a
        // part taken from the wrong offset does not match.
        bytes[i] = char((i * 2654435761u) >> 13);
    }
    // A read-only package: its copy must still be writable and removable.
    const std::wstring source = dir.file(L"安装 包.exe");
    ASSERT_TRUE(writeBytes(source, bytes, FILE_ATTRIBUTE_READONLY));

    const std::wstring whole = dir.file(L"copy.exe");
    // A length of -1 means up to the end of the source.
    ASSERT_EQ(platform::copyFilePart(source, 0, -1, whole), platform::FileCopy::Copied);
    // Compared inside EXPECT_TRUE, as EXPECT_EQ would print megabytes of bytes on a mismatch.
    EXPECT_TRUE(readBytes(whole) == bytes);
    // DeleteFileW refuses a read-only file, so this shows that the attribute was not carried over.
    EXPECT_TRUE(DeleteFileW(whole.c_str()));

    const std::wstring part = dir.file(L"part.zip");
    // The target starts out longer than the part to come: any x left behind the 1500000 copied
    // bytes would show in the comparison.
    ASSERT_TRUE(writeBytes(part, std::string(bytes.size(), 'x'), FILE_ATTRIBUTE_NORMAL));
    // Held open meanwhile, as a temporary file that reserves the name holds it.
    const HANDLE holder =
        CreateFileW(part.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // Takes bytes 1000001 to 2500000, an offset on no block boundary.
    ASSERT_EQ(platform::copyFilePart(source, 1000001, 1500000, part), platform::FileCopy::Copied);
    // Has to come before readBytes, which cannot open the file while this handle has write access.
    CloseHandle(holder);
    EXPECT_TRUE(readBytes(part) == bytes.substr(1000001, 1500000));
    // 927827 bytes remain from this offset, fewer than the part already there, so the target has
    // to shrink.
    ASSERT_EQ(platform::copyFilePart(source, 2222222, -1, part), platform::FileCopy::Copied);
    EXPECT_TRUE(readBytes(part) == bytes.substr(2222222));

    // The source itself is never emptied, even when it could be written.
    ASSERT_TRUE(SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(platform::copyFilePart(source, 10, 100, source), platform::FileCopy::WriteFailed);
    EXPECT_EQ(platform::copyFilePart(source, 0, -1, source), platform::FileCopy::WriteFailed);
    EXPECT_TRUE(readBytes(source) == bytes);
    EXPECT_EQ(platform::copyFilePart(dir.file(L"missing"), 0, -1, part),
              platform::FileCopy::ReadFailed);
    // Ten bytes past the end are asked for: a range the source cannot fill is a read failure, not
    // a shorter copy.
    EXPECT_EQ(platform::copyFilePart(source, 10, bytes.size(), part),
              platform::FileCopy::ReadFailed);
    EXPECT_EQ(platform::copyFilePart(source, 0, -1, dir.file(L"no\\such\\copy.exe")),
              platform::FileCopy::WriteFailed);
    EXPECT_EQ(platform::copyFilePart(source, 5, 10, dir.file(L"no\\such\\part.zip")),
              platform::FileCopy::WriteFailed);
}

}  // namespace
