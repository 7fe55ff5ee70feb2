// Changes below a folder through its handle, on Windows (under Wine): the
// folders on the way stay held and cannot be renamed away, reparse points
// are never entered, moves never replace, a file held open is not deleted;
// and the kernel's lock on a file.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/folder_handle.h"
#include "platform/programs_using.h"
#include "platform/removal_at_restart.h"
#include "test_support.h"

namespace {

// Opens with no sharing and closes before returning, so the handle does not get in the way of the
// moves and deletions that follow.
bool writeBytes(const std::wstring &path, const std::string &bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

// Looks at the entry itself, so a junction counts as existing whatever its target is. Any failure
// to read the attributes counts as absent.
bool exists(const std::wstring &path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Makes the empty folder at path a junction (a mount point reparse point) to
// target, an absolute path.
bool makeJunction(const std::wstring &path, const std::wstring &target) {
    // The folder is created here, so path must not exist yet. When a later step fails, a plain
    // empty folder stays behind.
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
        return false;
    }
    const std::wstring substitute = L"\\??\\" + target;
    // The mount point layout of REPARSE_DATA_BUFFER: the substitute name and
    // the print name, each ended by a null character.
    struct MountPoint {
        // The tag, dataLength and reserved make up a header of 8 bytes; dataLength counts only
        // what comes after it.
        DWORD tag;
        WORD dataLength;
        WORD reserved;
        WORD substituteOffset;
        WORD substituteLength;
        WORD printOffset;
        WORD printLength;
        // Holds both names with their null characters, 2n + 6 characters for a target of n.
        // Nothing checks this, so a target may have at most 509 characters.
        wchar_t names[1024];
    } buffer{};
    // Lengths and offsets are in bytes and leave out the null characters. For C:\t the substitute
    // name takes 16 bytes, the print name starts at 18 and takes 8, dataLength is 8 + 16 + 8 + 4 =
    // 36, and 44 bytes are sent in all.
    const WORD substituteBytes = WORD(substitute.size() * sizeof(wchar_t));
    const WORD printBytes = WORD(target.size() * sizeof(wchar_t));
    buffer.tag = IO_REPARSE_TAG_MOUNT_POINT;
    buffer.substituteOffset = 0;
    buffer.substituteLength = substituteBytes;
    buffer.printOffset = WORD(substituteBytes + sizeof(wchar_t));
    buffer.printLength = printBytes;
    // copy() writes no null character; the terminators are there because the buffer starts zeroed.
    substitute.copy(buffer.names, substitute.size());
    target.copy(buffer.names + substitute.size() + 1, target.size());
    buffer.dataLength = WORD(4 * sizeof(WORD) + substituteBytes + printBytes + 2 * sizeof(wchar_t));
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all, and
    // FILE_FLAG_OPEN_REPARSE_POINT opens the entry itself instead of following it.
    HANDLE folder = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD returned = 0;
    const bool made =
        DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, &buffer, DWORD(8 + buffer.dataLength),
                        nullptr, 0, &returned, nullptr) != 0;
    CloseHandle(folder);
    return made && (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST(FolderHandle, ChangesEntriesBelowTheHeldFolder) {
    orv_test::TempDir dir;
    ASSERT_TRUE(CreateDirectoryW(dir.file(L"root").c_str(), nullptr));
    const platform::FolderHandle root = platform::FolderHandle::open(dir.file(L"root"));
    ASSERT_TRUE(root.valid());
    EXPECT_TRUE(root.makeFolder(L"lib"));
    // An existing folder is reported as false, so a caller can tell a folder it made from one that
    // was already there.
    EXPECT_FALSE(root.makeFolder(L"lib"));
    const platform::FolderHandle lib = root.openBelow(L"lib");
    ASSERT_TRUE(lib.valid());
    EXPECT_EQ(root.kindOf(L"lib"), platform::EntryKind::Directory);
    EXPECT_FALSE(root.openBelow(L"missing").valid());
    // The path would lead back to the same folder, yet it is refused because it leaves the held
    // one on the way.
    EXPECT_FALSE(root.openBelow(L"../root").valid());

    ASSERT_TRUE(writeBytes(dir.file(L"root\\a.dll"), "a"));
    ASSERT_TRUE(writeBytes(dir.file(L"root\\lib\\b.dll"), "b"));
    EXPECT_EQ(root.kindOf(L"a.dll"), platform::EntryKind::File);
    // The refused move leaves a.dll in place, and the next line moves it under a free name. Each
    // name is relative to its own handle: the source to root, the target to lib.
    EXPECT_EQ(root.move(L"a.dll", lib, L"b.dll"), platform::Move::TargetExists);
    EXPECT_EQ(root.move(L"a.dll", lib, L"a.dll"), platform::Move::Moved);
    EXPECT_TRUE(exists(dir.file(L"root\\lib\\a.dll")));
    EXPECT_FALSE(exists(dir.file(L"root\\a.dll")));

    // A read-only file goes; a folder only when empty.
    SetFileAttributesW(dir.file(L"root\\lib\\b.dll").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(lib.removeFile(L"b.dll"));
    EXPECT_FALSE(exists(dir.file(L"root\\lib\\b.dll")));
    // a.dll is still inside at this point, so the folder must stay.
    EXPECT_FALSE(root.removeFolder(L"lib"));
    EXPECT_TRUE(lib.removeFile(L"a.dll"));
    // Removing a file that is already gone is a failure here, unlike removeTree, which accepts a
    // missing tree.
    EXPECT_FALSE(lib.removeFile(L"a.dll"));
}

// A tree of the installer's own goes whole, read-only files and folders
// included; a junction inside is removed itself, never what it points to.
TEST(FolderHandle, RemovesATreeWithoutFollowingAJunction) {
    orv_test::TempDir dir;
    ASSERT_TRUE(CreateDirectoryW(dir.file(L"root").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(dir.file(L"root\\run").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(dir.file(L"root\\run\\lib").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(dir.file(L"root\\run\\lib\\deep").c_str(), nullptr));
    ASSERT_TRUE(writeBytes(dir.file(L"root\\run\\lib\\deep\\a.dll"), "a"));
    ASSERT_TRUE(writeBytes(dir.file(L"root\\run\\b.dll"), "b"));
    SetFileAttributesW(dir.file(L"root\\run\\b.dll").c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(dir.file(L"root\\run\\lib").c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(CreateDirectoryW(dir.file(L"outside").c_str(), nullptr));
    ASSERT_TRUE(writeBytes(dir.file(L"outside\\keep.txt"), "outside"));
    // Kept in a variable instead of skipping the test: without a junction the removal of the
    // read-only file and folder is still checked, only the file outside is then not at risk.
    const bool junction = makeJunction(dir.file(L"root\\run\\link"), dir.file(L"outside"));
    const platform::FolderHandle root = platform::FolderHandle::open(dir.file(L"root"));
    EXPECT_TRUE(root.removeTree(L"run"));
    EXPECT_FALSE(exists(dir.file(L"root\\run")));
    EXPECT_TRUE(exists(dir.file(L"outside\\keep.txt")));
    EXPECT_TRUE(root.removeTree(L"run"));  // already gone
    if (!junction) {
        std::printf("this system makes no junctions: only the tree was removed\n");
    }
}

TEST(FolderHandle, AFolderOnTheWayCannotBeSwappedWhileHeld) {
    orv_test::TempDir dir;
    ASSERT_TRUE(CreateDirectoryW(dir.file(L"root").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(dir.file(L"root\\lib").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(dir.file(L"root\\lib\\sub").c_str(), nullptr));
    const platform::FolderHandle root = platform::FolderHandle::open(dir.file(L"root"));
    {
        // Opens two levels in one call, with a forward slash. The handle must hold lib as well as
        // sub, since the rename tried next is that of lib.
        const platform::FolderHandle sub = root.openBelow(L"lib/sub");
        ASSERT_TRUE(sub.valid());
        EXPECT_FALSE(
            MoveFileExW(dir.file(L"root\\lib").c_str(), dir.file(L"root\\away").c_str(), 0));
        EXPECT_TRUE(exists(dir.file(L"root\\lib\\sub")));
    }
    // The same rename works once sub has gone out of scope, which shows that the handle was what
    // blocked it; root is still open.
    EXPECT_TRUE(MoveFileExW(dir.file(L"root\\lib").c_str(), dir.file(L"root\\away").c_str(), 0));
}

TEST(FolderHandle, AReparsePointIsNeverEntered) {
    orv_test::TempDir dir;
    ASSERT_TRUE(CreateDirectoryW(dir.file(L"root").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(dir.file(L"outside").c_str(), nullptr));
    if (!makeJunction(dir.file(L"root\\lib"), dir.file(L"outside"))) {
        GTEST_SKIP() << "this system makes no junctions";
    }
    const platform::FolderHandle root = platform::FolderHandle::open(dir.file(L"root"));
    // Reported as a link although it leads to a folder, so code that goes by the kind does not
    // descend into it.
    EXPECT_EQ(root.kindOf(L"lib"), platform::EntryKind::Link);
    EXPECT_FALSE(root.openBelow(L"lib").valid());
    // The rule also covers the last part of the path given to open(), not only names below a held
    // folder.
    EXPECT_FALSE(platform::FolderHandle::open(dir.file(L"root\\lib")).valid());
}

TEST(FolderHandle, AFileHeldOpenWithoutDeleteSharingIsNotDeleted) {
    orv_test::TempDir dir;
    ASSERT_TRUE(CreateDirectoryW(dir.file(L"root").c_str(), nullptr));
    ASSERT_TRUE(writeBytes(dir.file(L"root\\orvexa.exe"), "program"));
    const platform::FolderHandle root = platform::FolderHandle::open(dir.file(L"root"));
    // Sharing reads but not deletion makes Windows refuse both deleting and renaming the file
    // while this handle is open.
    HANDLE held = CreateFileW(dir.file(L"root\\orvexa.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(root.removeFile(L"orvexa.exe"));
    // Has a result of its own, so a file in use can be told from other failures.
    EXPECT_EQ(root.move(L"orvexa.exe", root, L"old.exe"), platform::Move::InUse);
    // The number of holders is only printed, and so is the outcome of the deletion at restart
    // below: neither can fail the test. What is checked is that the file is still there.
    const std::vector<std::wstring> holders =
        platform::programsUsing(dir.file(L"root\\orvexa.exe"));
    std::printf("programs named as holding it: %u\n", unsigned(holders.size()));
    EXPECT_TRUE(exists(dir.file(L"root\\orvexa.exe")));
    std::printf("deletion at restart %s\n", platform::removeAtRestart(dir.file(L"root\\orvexa.exe"))
                                                ? "scheduled"
                                                : "not allowed");
    CloseHandle(held);
    // The call that failed above succeeds as soon as the handle is closed.
    EXPECT_TRUE(root.removeFile(L"orvexa.exe"));
}

TEST(FileLock, HeldUntilReleasedThenGone) {
    orv_test::TempDir dir;
    const std::wstring path = dir.file(L"install.lock");
    // An older lock file that nobody holds does not block.
    ASSERT_TRUE(writeBytes(path, "4242\norvexa_setup\nanother-host\n"));
    platform::FileLock first;
    ASSERT_EQ(first.tryLock(path), platform::FileLock::Result::Locked);
    // The lock belongs to the object, not to the process: a second object in the same process is
    // refused too.
    platform::FileLock second;
    EXPECT_EQ(second.tryLock(path), platform::FileLock::Result::HeldByAnother);
    // Releasing also removes the file, so the next lock has to create it anew. The object refused
    // before can be used again for that.
    first.unlock();
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(second.tryLock(path), platform::FileLock::Result::Locked);
    std::wstring error;
    platform::FileLock third;
    // A lock file that cannot be created is Failed, not HeldByAnother, and the reason is put into
    // the optional error text.
    EXPECT_EQ(third.tryLock(dir.file(L"missing\\install.lock"), &error),
              platform::FileLock::Result::Failed);
    EXPECT_FALSE(error.empty());
}

}  // namespace
