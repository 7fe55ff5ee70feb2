// What the installer learns about entries on disk and how it moves and
// writes them, on Windows (under Wine): junctions count as links, moves never
// replace, durable writes leave a whole file or the old one.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/file_stamp.h"
#include "platform/file_system.h"
#include "platform/registration.h"
#include "test_support.h"

namespace {

// Creates the file or empties an existing one. A short write counts as failure, so a test that
// asserts the result starts from complete content.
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

// Reads at most 4096 bytes, enough for the short contents here; a longer file would come back cut
// off. Any failure to open gives "<missing>", which keeps an absent file apart from an empty one.
std::string readBytes(const std::wstring &path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "<missing>";
    }
    std::string bytes(4096, '\0');
    DWORD read = 0;
    ReadFile(file, &bytes[0], DWORD(bytes.size()), &read, nullptr);
    CloseHandle(file);
    // Cuts the buffer to what was read; read stays 0 when ReadFile fails, which gives an empty
    // string.
    bytes.resize(read);
    return bytes;
}

TEST(FileSystem, KindsOfEntriesWithoutFollowingLinks) {
    orv_test::TempDir dir;
    ASSERT_TRUE(CreateDirectoryW(dir.file(L"folder").c_str(), nullptr));
    ASSERT_TRUE(writeBytes(dir.file(L"file.txt"), "data"));
    EXPECT_EQ(platform::entryKind(dir.file(L"folder")), platform::EntryKind::Directory);
    EXPECT_EQ(platform::entryKind(dir.file(L"file.txt")), platform::EntryKind::File);
    EXPECT_EQ(platform::entryKind(dir.file(L"missing")), platform::EntryKind::Missing);
    // A symbolic link to the folder, where the system lets this user make one
    // that it can look at again (Wine 8 makes one it then cannot find).
    if (CreateSymbolicLinkW(dir.file(L"link").c_str(), dir.file(L"folder").c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY) &&
        GetFileAttributesW(dir.file(L"link").c_str()) != INVALID_FILE_ATTRIBUTES) {
        EXPECT_EQ(platform::entryKind(dir.file(L"link")), platform::EntryKind::Link);
    } else {
        std::printf("skipped: no directory link this system can look at\n");
    }
    // The value is only compared, never interpreted: a folder and a file beside it must give the
    // same one, and a missing path gives none.
    const auto folderVolume = platform::fileSystemOf(dir.file(L"folder"));
    ASSERT_TRUE(folderVolume.has_value());
    EXPECT_EQ(platform::fileSystemOf(dir.file(L"file.txt")), folderVolume);
    EXPECT_FALSE(platform::fileSystemOf(dir.file(L"missing")).has_value());
}

TEST(FileSystem, MovesNeverReplace) {
    orv_test::TempDir dir;
    ASSERT_TRUE(writeBytes(dir.file(L"a.txt"), "a"));
    ASSERT_TRUE(writeBytes(dir.file(L"b.txt"), "b"));
    // The refused move must leave both files as they were, which the next two checks confirm. The
    // source is then still there for the second move.
    EXPECT_EQ(platform::moveWithoutReplacing(dir.file(L"a.txt"), dir.file(L"b.txt")),
              platform::Move::TargetExists);
    EXPECT_EQ(readBytes(dir.file(L"a.txt")), "a");
    EXPECT_EQ(readBytes(dir.file(L"b.txt")), "b");
    EXPECT_EQ(platform::moveWithoutReplacing(dir.file(L"a.txt"), dir.file(L"c.txt")),
              platform::Move::Moved);
    EXPECT_EQ(readBytes(dir.file(L"c.txt")), "a");
    // A missing source is Failed, so callers can tell it from a target that is in the way.
    EXPECT_EQ(platform::moveWithoutReplacing(dir.file(L"missing"), dir.file(L"d.txt")),
              platform::Move::Failed);
}

TEST(FileSystem, DurableWritesAppendAndReplaceWhole) {
    orv_test::TempDir dir;
    const std::wstring journal = dir.file(L"journal");
    // The first append also creates the journal. Plain and durable appends are mixed on one file
    // to show that they keep their order and lose nothing between them.
    EXPECT_TRUE(platform::appendToFile(journal, "zero\n"));
    EXPECT_TRUE(platform::appendDurably(journal, "one\n"));
    EXPECT_TRUE(platform::appendToFile(journal, "two\n"));
    EXPECT_EQ(readBytes(journal), "zero\none\ntwo\n");
    const std::wstring record = dir.file(L"record");
    ASSERT_TRUE(writeBytes(record, "old"));
    EXPECT_TRUE(platform::replaceFileDurably(record, "new record"));
    EXPECT_EQ(readBytes(record), "new record");
    // No file with this suffix may stay beside the record after a successful replacement.
    EXPECT_EQ(platform::entryKind(record + L".orvexa-new"), platform::EntryKind::Missing);
    // The parent folder is missing and is not created on the way, so the write fails.
    EXPECT_FALSE(platform::replaceFileDurably(dir.file(L"missing\\record"), "x"));
}

// A file's stamp stays while nothing touches it and tells a file put in its
// place, of the same size, from it; a folder has none. The read-only
// attribute shows in the mode.
TEST(FileSystem, StampsTellAFileReplacedBehindOurBack) {
    orv_test::TempDir dir;
    const std::wstring file = dir.file(L"行情.dat");
    ASSERT_TRUE(writeBytes(file, "quotes"));
    // The reference for the rest of the test: taken again at once it must be equal, after the file
    // is replaced it must differ.
    const platform::FileStamp first = platform::fileStamp(file);
    ASSERT_TRUE(first.valid());
    // The six bytes of "quotes".
    EXPECT_EQ(first.size, 6);
    // A file without the read-only attribute shows as 0666; further down, setting the attribute
    // turns this into 0444.
    EXPECT_EQ(first.mode, 0666u);
    EXPECT_EQ(platform::fileStamp(file), first);
    // The stamp must survive being written as text and parsed again without losing a field that
    // the comparison looks at.
    platform::FileStamp parsed;
    ASSERT_TRUE(platform::parseStampText(platform::stampText(first), &parsed));
    EXPECT_EQ(parsed, first);

    // Also six bytes long, so the size cannot give the replacement away and something else in the
    // stamp has to differ.
    ASSERT_TRUE(writeBytes(dir.file(L"other.dat"), "QUOTES"));
    ASSERT_TRUE(MoveFileExW(dir.file(L"other.dat").c_str(), file.c_str(),
                            MOVEFILE_REPLACE_EXISTING));
    EXPECT_NE(platform::fileStamp(file), first);

    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(platform::fileStamp(file).mode, 0444u);
    // Windows does not delete a read-only file, so the attribute is taken off again before the
    // test ends.
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(platform::fileStamp(dir.path()).valid());
    EXPECT_FALSE(platform::fileStamp(dir.file(L"missing")).valid());
}

TEST(AutorunState, PutsBackExactlyWhatWasThere) {
    const std::wstring name = L"orv_state_test.exe";
    // Clears an entry that an interrupted run may have left; otherwise the state read next would
    // not be the absent one that the end of the test relies on.
    platform::removeAutorun(name);
    const platform::AutorunState absent = platform::readAutorunState(name);
    EXPECT_FALSE(absent.present);
    ASSERT_TRUE(platform::setAutorun(name, L"C:\\Program Files\\Orvexa\\orvexa.exe"));
    const platform::AutorunState quoted = platform::readAutorunState(name);
    ASSERT_TRUE(quoted.present);
    // setAutorun puts the path in double quotes, needed here because of the space in "Program
    // Files". The state keeps the quotes as part of its data.
    EXPECT_EQ(quoted.data, "\"C:\\Program Files\\Orvexa\\orvexa.exe\"");

    // Overwrites the entry, so that the restore has to bring back the saved value and cannot pass
    // by doing nothing.
    ASSERT_TRUE(platform::setAutorun(name, L"C:\\Other\\new.exe"));
    EXPECT_TRUE(platform::restoreAutorunState(name, quoted));
    EXPECT_EQ(platform::readAutorun(name), L"\"C:\\Program Files\\Orvexa\\orvexa.exe\"");
    // Restoring an absent state removes the entry, which also leaves nothing of the test behind.
    EXPECT_TRUE(platform::restoreAutorunState(name, absent));
    EXPECT_FALSE(platform::readAutorunState(name).present);
}

}  // namespace
