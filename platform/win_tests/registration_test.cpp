// The uninstall entry and the autorun value in the real (Wine) registry.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/install_scope.h"
#include "platform/registration.h"
#include "platform/registration_win.h"

namespace {

const std::wstring product = L"Orvexa股票";
const wchar_t runKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The view flag picks the 32-bit or 64-bit side of the registry, and 0 leaves the process's
// default. False means only that the key could not be opened for reading, whatever the reason.
bool keyExists(const std::wstring &path, REGSAM view, HKEY root = HKEY_LOCAL_MACHINE) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// The type and data of a value as stored, or type REG_NONE when absent.
struct RawValue {
    DWORD type = REG_NONE;
    std::wstring data;
};

// Reads the registry directly, so that the platform functions are not checked only against
// themselves. Here view is a mere switch: any nonzero value selects the 32-bit view. For a value
// that is not text, such as a REG_DWORD, only the type is meaningful.
RawValue rawValue(HKEY root, const std::wstring &path, const wchar_t *name, REGSAM view = 0) {
    RawValue value;
    wchar_t buffer[1024] = {};
    // Counted in bytes, not characters: 1024 wide characters make 2048 bytes. Longer data makes
    // the call fail and so reads as absent.
    DWORD size = sizeof(buffer);
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_ANY | (view ? RRF_SUBKEY_WOW6432KEY : 0),
                     &value.type, buffer, &size) == ERROR_SUCCESS) {
        value.data = buffer;
    } else {
        // A failing call may already have stored the type, for instance when the data is too long,
        // so it is reset to keep REG_NONE the one sign of failure.
        value.type = REG_NONE;
    }
    return value;
}

// The size is in bytes and includes the terminating null: the 12 characters of C:\other.exe give
// (12 + 1) * 2 = 26. A failed ASSERT leaves only this helper, and the calling test goes on.
void setRunValue(const wchar_t *name, const std::wstring &data) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, runKey, name, REG_SZ, data.c_str(),
                              static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// These tests work on the real registry, so the entry is cleared before each test, in case an
// earlier run left one, and again afterwards. The refusal of machine-wide writes outlasts a test
// that an ASSERT ends early; TearDown lifts it first, so that neither the clearing nor the next
// test runs under it.
class UninstallEntry : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::clearUninstallEntry(product)); }
    void TearDown() override {
        platform::refuseMachineWideWrites(false);
        platform::clearUninstallEntry(product);
    }

    // Written without WOW6432Node, so the view flag passed along with it decides which side is
    // meant.
    const std::wstring path =
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
};

TEST_F(UninstallEntry, WrittenInThe32BitViewAndReadBack) {
    platform::UninstallEntry entry;
    entry.displayIcon = L"C:\\Orvexa 股票\\install.ico";
    entry.displayName = L"Orvexa股票金融终端";
    entry.displayVersion = L"8.2.1";
    entry.publisher = L"Orvexa 信息技术";
    entry.uninstallString = L"\"C:\\Orvexa 股票\\UnInstall.exe\"";
    entry.installPath = L"C:\\Orvexa 股票";
    entry.exeName = L"orvexa.exe";
    entry.installLocation = L"C:\\Orvexa 股票";
    entry.installDate = L"20261218";
    entry.estimatedSizeKb = 123456;
    entry.noModifyNoRepair = true;
    ASSERT_TRUE(platform::writeUninstallEntry(product, entry));

    EXPECT_TRUE(platform::hasUninstallEntry(product));
    // Seen from the 64-bit side, the 32-bit view lies under WOW6432Node. The entry must be found
    // there, and not under the plain path in the same view.
    EXPECT_TRUE(keyExists(
        L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product,
        KEY_WOW64_64KEY));
    EXPECT_FALSE(keyExists(path, KEY_WOW64_64KEY)) << "entry landed in the 64-bit view";

    // A raw read comes before the round trip below: if writing and reading shared a mistake in the
    // value's name, the round trip alone would still pass.
    const RawValue stored = rawValue(HKEY_LOCAL_MACHINE, path, L"InstallPath", KEY_WOW64_32KEY);
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(stored.data, entry.installPath);

    const platform::UninstallEntry read = platform::readUninstallEntry(product);
    EXPECT_EQ(read.displayIcon, entry.displayIcon);
    EXPECT_EQ(read.displayName, entry.displayName);
    EXPECT_EQ(read.displayVersion, entry.displayVersion);
    EXPECT_EQ(read.publisher, entry.publisher);
    EXPECT_EQ(read.uninstallString, entry.uninstallString);
    EXPECT_EQ(read.installPath, entry.installPath);
    EXPECT_EQ(read.exeName, entry.exeName);
    EXPECT_EQ(read.installLocation, entry.installLocation);
    EXPECT_EQ(read.installDate, entry.installDate);
    EXPECT_EQ(read.estimatedSizeKb, entry.estimatedSizeKb);
    EXPECT_TRUE(read.noModifyNoRepair);
    // The system's list of programs reads these as numbers.
    EXPECT_EQ(rawValue(HKEY_LOCAL_MACHINE, path, L"EstimatedSize", KEY_WOW64_32KEY).type,
              static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(rawValue(HKEY_LOCAL_MACHINE, path, L"NoRepair", KEY_WOW64_32KEY).type,
              static_cast<DWORD>(REG_DWORD));
}

TEST_F(UninstallEntry, ClearingRemovesValuesSubKeysAndTheKey) {
    platform::UninstallEntry entry;
    entry.installPath = L"C:\\Orvexa";
    entry.exeName = L"orvexa.exe";
    ASSERT_TRUE(platform::writeUninstallEntry(product, entry));
    // Windows does not delete a key that still has subkeys, so an entry with one shows that
    // clearing works through the children first.
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (path + L"\\附加").c_str(), 0, nullptr, 0,
                              KEY_WRITE | KEY_WOW64_32KEY, nullptr, &sub, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(sub);

    EXPECT_TRUE(platform::clearUninstallEntry(product));
    EXPECT_FALSE(platform::hasUninstallEntry(product));
    EXPECT_FALSE(keyExists(path, KEY_WOW64_32KEY));
    // Absence counts as success, and SetUp relies on it: it asserts the result of clearing
    // although there is usually no entry.
    EXPECT_TRUE(platform::clearUninstallEntry(product)) << "clearing an absent entry";
}

TEST_F(UninstallEntry, AbsentEntryReadsAsEmptyTexts) {
    // Reading gives no error for a missing entry, only empty fields; hasUninstallEntry is what
    // tells the two apart.
    const platform::UninstallEntry read = platform::readUninstallEntry(product);
    EXPECT_FALSE(platform::hasUninstallEntry(product));
    EXPECT_TRUE(read.installPath.empty());
    EXPECT_TRUE(read.exeName.empty());
}

// A user without administrator rights cannot write HKEY_LOCAL_MACHINE: the
// entry goes to the same key under HKEY_CURRENT_USER, which Windows lists too,
// and the next installation finds it there.
TEST_F(UninstallEntry, RefusedMachineWideEntryIsWrittenForTheUser) {
    platform::UninstallEntry entry;
    entry.installPath = L"C:\\Users\\me\\Orvexa";
    entry.exeName = L"orvexa.exe";
    platform::refuseMachineWideWrites(true);
    ASSERT_TRUE(platform::writeUninstallEntry(product, entry));
    // Lifted before the reads, so that finding the user's entry does not depend on the refusal
    // still being in force.
    platform::refuseMachineWideWrites(false);

    EXPECT_FALSE(keyExists(path, KEY_WOW64_32KEY));
    EXPECT_TRUE(keyExists(path, KEY_WOW64_32KEY, HKEY_CURRENT_USER));
    // HKEY_CURRENT_USER\Software is shared by both views, so this read without a flag reaches the
    // same key as the check above with one.
    EXPECT_EQ(rawValue(HKEY_CURRENT_USER, path, L"InstallPath").data, entry.installPath);
    EXPECT_TRUE(platform::hasUninstallEntry(product));
    EXPECT_EQ(platform::readUninstallEntry(product).installPath, entry.installPath);
    EXPECT_EQ(platform::readUninstallEntry(product).exeName, entry.exeName);

    EXPECT_TRUE(platform::clearUninstallEntry(product));
    EXPECT_FALSE(platform::hasUninstallEntry(product));
    EXPECT_FALSE(keyExists(path, KEY_WOW64_32KEY, HKEY_CURRENT_USER));
}

// A user's entry from an installation without administrator rights goes when
// a later one writes the machine-wide entry: Windows lists the product once.
TEST_F(UninstallEntry, MachineWideEntryReplacesTheUsersOne) {
    platform::UninstallEntry first;
    first.installPath = L"C:\\first";
    platform::UninstallEntry second;
    second.installPath = L"C:\\second";

    // The switch steers the two writes: the first is refused for the machine and lands under the
    // user, the second goes machine-wide. Different install paths then show which entry a read
    // returns.
    platform::refuseMachineWideWrites(true);
    ASSERT_TRUE(platform::writeUninstallEntry(product, first));
    platform::refuseMachineWideWrites(false);
    ASSERT_TRUE(platform::writeUninstallEntry(product, second));
    EXPECT_TRUE(keyExists(path, KEY_WOW64_32KEY));
    EXPECT_FALSE(keyExists(path, KEY_WOW64_32KEY, HKEY_CURRENT_USER));
    EXPECT_EQ(platform::readUninstallEntry(product).installPath, second.installPath);
}

// TearDown ignores the result of the deletions, since a test may have removed a value itself or
// never set it. Both names are peculiar to these tests, which keeps the user's other Run values
// out of reach.
class Autorun : public ::testing::Test {
protected:
    void TearDown() override {
        for (const wchar_t *name : {testName, neighbour}) {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, name);
        }
    }

    const wchar_t *const testName = L"orv_autorun_test.exe";
    const wchar_t *const neighbour = L"orv_autorun_neighbour";
};

// A Run value is a command line. Without quotes, C:\Program Files\... could be split at the space
// and taken as the program C:\Program with arguments. The second case overwrites the value of the
// first, and readAutorun returns the quotes as stored.
TEST_F(Autorun, ValueIsQuotedOnlyWhenThePathHasASpace) {
    const struct {
        std::wstring path;
        std::wstring stored;
    } cases[] = {
        {L"C:\\Orvexa\\orvexa.exe", L"C:\\Orvexa\\orvexa.exe"},
        {L"C:\\Program Files\\Orvexa 股票\\orvexa.exe",
         L"\"C:\\Program Files\\Orvexa 股票\\orvexa.exe\""},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(platform::setAutorun(testName, c.path));
        const RawValue stored = rawValue(HKEY_CURRENT_USER, runKey, testName);
        EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(stored.data, c.stored);
        EXPECT_EQ(platform::readAutorun(testName), c.stored);
    }
}

TEST_F(Autorun, RemovingTakesOnlyThatValue) {
    setRunValue(neighbour, L"C:\\other.exe");
    ASSERT_TRUE(platform::setAutorun(testName, L"C:\\Orvexa\\orvexa.exe"));

    EXPECT_TRUE(platform::removeAutorun(testName));
    EXPECT_EQ(rawValue(HKEY_CURRENT_USER, runKey, testName).type, static_cast<DWORD>(REG_NONE));
    EXPECT_EQ(rawValue(HKEY_CURRENT_USER, runKey, neighbour).data, L"C:\\other.exe");
    EXPECT_TRUE(platform::removeAutorun(testName)) << "removing an absent value";
}

// An empty value name means the key's default value to the registry: the
// empty product name must neither write nor delete it.
TEST_F(Autorun, EmptyNameTouchesNothing) {
    // The default value may belong to the user, and TearDown does not cover it, so it is
    // remembered here and put back at the end. The checks in between use EXPECT, so a failed one
    // does not skip that step.
    const RawValue defaultBefore = rawValue(HKEY_CURRENT_USER, runKey, L"");
    setRunValue(L"", L"C:\\default.exe");
    setRunValue(neighbour, L"C:\\other.exe");

    EXPECT_FALSE(platform::setAutorun(L"", L"C:\\Orvexa\\orvexa.exe"));
    platform::removeAutorun(L"");

    EXPECT_EQ(rawValue(HKEY_CURRENT_USER, runKey, L"").data, L"C:\\default.exe");
    EXPECT_EQ(rawValue(HKEY_CURRENT_USER, runKey, neighbour).data, L"C:\\other.exe");

    // REG_NONE means there was no default value before; writing an empty text instead would leave
    // one behind.
    if (defaultBefore.type == REG_NONE) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, L"");
    } else {
        setRunValue(L"", defaultBefore.data);
    }
}

}  // namespace

// For all users: the entry is machine-wide or not at all (never the
// running user's), the Run value is HKEY_LOCAL_MACHINE's, and a user's
// entry of the product is neither read nor replaced.
TEST_F(UninstallEntry, ForAllUsersOnlyTheMachinesPlacesCount) {
    platform::UninstallEntry users;
    users.installPath = L"C:\\mine";
    // The refusal stays on into the block below, where the first write for all users must fail
    // instead of falling back to the user's key. Once it is lifted, the same write succeeds.
    platform::refuseMachineWideWrites(true);
    ASSERT_TRUE(platform::writeUninstallEntry(product, users));
    {
        // The scope holds for the lifetime of this object, so each block's closing brace returns
        // to the previous scope.
        const platform::ScopedInstallScope allUsers(platform::InstallScope::AllUsers);
        EXPECT_FALSE(platform::hasUninstallEntry(product));
        platform::UninstallEntry shared;
        shared.installPath = L"C:\\shared";
        EXPECT_FALSE(platform::writeUninstallEntry(product, shared));
        platform::refuseMachineWideWrites(false);
        ASSERT_TRUE(platform::writeUninstallEntry(product, shared));
        EXPECT_EQ(rawValue(HKEY_LOCAL_MACHINE, path, L"InstallPath", KEY_WOW64_32KEY).data,
                  shared.installPath);
        // Done while the scope is still on, so it takes the machine's entry and leaves the user's
        // for the checks after the block.
        EXPECT_TRUE(platform::clearUninstallEntry(product));
    }
    // The user's entry is still there, and still the user's.
    EXPECT_EQ(rawValue(HKEY_CURRENT_USER, path, L"InstallPath").data, users.installPath);
    EXPECT_EQ(platform::readUninstallEntry(product).installPath, users.installPath);

    const wchar_t name[] = L"orvexa-all-users-test.exe";
    {
        const platform::ScopedInstallScope allUsers(platform::InstallScope::AllUsers);
        ASSERT_TRUE(platform::setAutorun(name, L"C:\\shared\\orvexa.exe"));
        EXPECT_EQ(platform::readAutorun(name), L"C:\\shared\\orvexa.exe");
    }
    EXPECT_EQ(rawValue(HKEY_LOCAL_MACHINE, runKey, name).data, L"C:\\shared\\orvexa.exe");
    // Outside the scope the lookup goes to the user's own Run key, which has no such value, so the
    // machine's one does not show through.
    EXPECT_EQ(platform::readAutorun(name), L"");
    {
        // The value can be removed only under the scope it was set in. The fixture clears just the
        // uninstall entry, so the test has to take this value away itself.
        const platform::ScopedInstallScope allUsers(platform::InstallScope::AllUsers);
        EXPECT_TRUE(platform::removeAutorun(name));
    }
    EXPECT_EQ(rawValue(HKEY_LOCAL_MACHINE, runKey, name).type, DWORD(REG_NONE));
}
