/*
 * Keeps a product's uninstall entry and its start-at-login command in the registry. Key holds each
 * open handle, and the small query and set helpers turn registry data into strings, numbers and
 * plain success flags. Reading an entry takes the first root in entryRoots() that opens, writing
 * tries machine-wide before the user's hive, and clearing visits every root of the scope. The
 * autorun functions share runRoot(), and readAutorunState with restoreAutorunState form a pair
 * that saves a Run value and puts it back later.
 */
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include "platform/registration.h"

#include <windows.h>

#include <vector>

#include "platform/install_scope.h"
#include "platform/registration_win.h"

// The uninstall entry lives in the 32-bit registry view (the installer is a
// 32-bit program; the flag keeps a 64-bit build on the same key), under
// HKEY_LOCAL_MACHINE or, for a user without administrator rights, under
// HKEY_CURRENT_USER; for all users under HKEY_LOCAL_MACHINE only. The Run
// key (HKEY_CURRENT_USER's, for all users HKEY_LOCAL_MACHINE's) is opened in
// the process's own view.
namespace platform {
namespace {

const wchar_t kUninstallRoot[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring uninstallKey(const std::wstring &product) {
    return std::wstring(kUninstallRoot) + product;
}

// Owns at most one registry handle and closes it when it goes out of scope. Copying is deleted
// because two owners would close the same handle twice. open and create overwrite handle_ without
// closing it, so call them again only after a failed attempt, as openEntry does.
class Key {
public:
    Key() = default;
    ~Key() {
        if (handle_) {
            RegCloseKey(handle_);
        }
    }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;

    LSTATUS open(HKEY root, const std::wstring &path, REGSAM access) {
        return RegOpenKeyExW(root, path.c_str(), 0, access, &handle_);
    }
    // Also opens a key that exists already, with its old values intact; writeEntryIn therefore has
    // to delete the optional values it does not write.
    LSTATUS create(HKEY root, const std::wstring &path, REGSAM access) {
        return RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                               nullptr, &handle_, nullptr);
    }
    HKEY get() const { return handle_; }

private:
    HKEY handle_ = nullptr;
};

// Asks for the size, then reads, and tries up to four times because another process may lengthen
// the value between the two calls. A missing value, a type other than text and a failed read all
// give an empty string, so callers cannot tell these from a value that is empty.
std::wstring queryString(HKEY key, const wchar_t *name) {
    DWORD size = 0;
    DWORD type = 0;
    LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    for (int attempt = 0; attempt < 4 && status == ERROR_SUCCESS; ++attempt) {
        if (type != REG_SZ && type != REG_EXPAND_SZ) {
            return {};
        }
        // Sizes are in bytes, and stored text need not end in a null, so one zeroed character is
        // added. "Icon" with its null is 10 bytes: 10 / 2 + 1 gives room for 6 characters.
        std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        status =
            RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&buffer[0]), &got);
        // The value grew since its size was asked. got now holds the size needed, and status must
        // go back to success or the loop condition would end the retries.
        if (status == ERROR_MORE_DATA) {
            size = got;
            status = ERROR_SUCCESS;
            continue;
        }
        if (status != ERROR_SUCCESS) {
            break;
        }
        // got counts the stored null as well: 10 bytes become 5 characters, and the cut at the
        // first null leaves the 4 of "Icon".
        buffer.resize(got / sizeof(wchar_t));
        const std::wstring::size_type end = buffer.find(L'\0');
        if (end != std::wstring::npos) {
            buffer.resize(end);
        }
        return buffer;
    }
    return {};
}

// Gives 0 for a missing value, another type or data longer than a DWORD. A stored 0 looks the same
// as none, which matches writeEntryIn, where a size of 0 means no value at all.
std::uint32_t queryNumber(HKEY key, const wchar_t *name) {
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof(value);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD) {
        return 0;
    }
    return value;
}

bool setNumber(HKEY key, const wchar_t *name, std::uint32_t number) {
    const DWORD value = number;
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value),
                          sizeof(value)) == ERROR_SUCCESS;
}

bool setString(HKEY key, const wchar_t *name, const std::wstring &value) {
    // The registry wants bytes and, for REG_SZ, the final null counted: "1.0" is (3 + 1) * 2 = 8
    // bytes.
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                          bytes) == ERROR_SUCCESS;
}

}  // namespace

namespace {

// Set by tests that stand in for a user without administrator rights.
bool machineWideWritesRefused = false;

// The hives that can hold the uninstall entry, machine-wide first. Windows
// lists programs from both.
// An installation for all users has its entry machine-wide only.
std::vector<HKEY> entryRoots() {
    if (installScope() == InstallScope::AllUsers) {
        return {HKEY_LOCAL_MACHINE};
    }
    return {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
}

// The Run key of the installation's scope: every user's or this user's.
HKEY runRoot() {
    return installScope() == InstallScope::AllUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// A machine-wide entry hides one in the user's hive. Any failure moves on to the next root, so
// false covers denied access as well as a missing entry.
bool openEntry(Key &key, const std::wstring &product, REGSAM access) {
    for (HKEY root : entryRoots()) {
        if (key.open(root, uninstallKey(product), access | KEY_WOW64_32KEY) == ERROR_SUCCESS) {
            return true;
        }
    }
    return false;
}

// True means that no entry is left under root, including when there was none to begin with.
bool clearEntryIn(HKEY root, const std::wstring &path) {
    {
        // The inner block closes this handle before the key is deleted by path; a deleted key
        // lingers until its last open handle is closed.
        Key key;
        const LSTATUS status = key.open(
            root, path,
            DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_32KEY);
        if (status == ERROR_FILE_NOT_FOUND) {
            return true;
        }
        if (status != ERROR_SUCCESS) {
            return false;
        }
        // Empties the key first, since RegDeleteKeyExW refuses one that has subkeys. The result
        // can go unchecked: a subkey left behind makes the delete below fail, and that decides the
        // return value.
        RegDeleteTreeW(key.get(), nullptr);
    }
    const LSTATUS status = RegDeleteKeyExW(root, path.c_str(), KEY_WOW64_32KEY, 0);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// True only when each value that had to be written was written. A failure does not stop the rest,
// so after false the key may exist with some of its values.
bool writeEntryIn(HKEY root, const std::wstring &product, const UninstallEntry &entry) {
    if (root == HKEY_LOCAL_MACHINE && machineWideWritesRefused) {
        return false;
    }
    Key key;
    if (key.create(root, uninstallKey(product), KEY_SET_VALUE | KEY_WOW64_32KEY) != ERROR_SUCCESS) {
        return false;
    }
    // In the lines below the call stands before "&& ok", so it runs even after an earlier failure;
    // the other way round, the first failure would skip all later values.
    bool ok = setString(key.get(), L"DisplayIcon", entry.displayIcon);
    ok = setString(key.get(), L"DisplayName", entry.displayName) && ok;
    ok = setString(key.get(), L"DisplayVersion", entry.displayVersion) && ok;
    ok = setString(key.get(), L"Publisher", entry.publisher) && ok;
    ok = setString(key.get(), L"UninstallString", entry.uninstallString) && ok;
    ok = setString(key.get(), L"InstallPath", entry.installPath) && ok;
    ok = setString(key.get(), L"ExeName", entry.exeName) && ok;
    // The system's own fields: written when known, otherwise not left from
    // an earlier entry.
    const struct {
        const wchar_t *name;
        // A reference into entry, which outlives this array, so no string is copied.
        const std::wstring &value;
    } optional[] = {
        {L"InstallLocation", entry.installLocation},
        {L"InstallDate", entry.installDate},
        {L"QuietUninstallString", entry.quietUninstallString},
    };
    for (const auto &value : optional) {
        // A failed deletion is ignored, as the value is often not there; the comma expression
        // makes this branch count as success.
        ok = (value.value.empty() ? (RegDeleteValueW(key.get(), value.name), true)
                                  : setString(key.get(), value.name, value.value)) &&
             ok;
    }
    if (entry.estimatedSizeKb != 0) {
        ok = setNumber(key.get(), L"EstimatedSize", entry.estimatedSizeKb) && ok;
    } else {
        RegDeleteValueW(key.get(), L"EstimatedSize");
    }
    // Both values are set or removed together, because readUninstallEntry reports the flag only
    // when both are 1.
    for (const wchar_t *name : {L"NoModify", L"NoRepair"}) {
        if (entry.noModifyNoRepair) {
            ok = setNumber(key.get(), name, 1) && ok;
        } else {
            RegDeleteValueW(key.get(), name);
        }
    }
    return ok;
}

}  // namespace

// Stays in force until called with false. Only writeEntryIn looks at it, so reading and clearing
// the machine-wide entry go on as usual.
void refuseMachineWideWrites(bool refuse) {
    machineWideWritesRefused = refuse;
}

// Without an entry the result is a default UninstallEntry, and single missing values come back
// empty or 0. Use hasUninstallEntry to tell no entry from one with blank fields.
UninstallEntry readUninstallEntry(const std::wstring &product) {
    UninstallEntry entry;
    Key key;
    if (!openEntry(key, product, KEY_QUERY_VALUE)) {
        return entry;
    }
    entry.displayIcon = queryString(key.get(), L"DisplayIcon");
    entry.displayName = queryString(key.get(), L"DisplayName");
    entry.displayVersion = queryString(key.get(), L"DisplayVersion");
    entry.publisher = queryString(key.get(), L"Publisher");
    entry.uninstallString = queryString(key.get(), L"UninstallString");
    entry.installPath = queryString(key.get(), L"InstallPath");
    entry.exeName = queryString(key.get(), L"ExeName");
    entry.installLocation = queryString(key.get(), L"InstallLocation");
    entry.installDate = queryString(key.get(), L"InstallDate");
    entry.quietUninstallString = queryString(key.get(), L"QuietUninstallString");
    entry.estimatedSizeKb = queryNumber(key.get(), L"EstimatedSize");
    entry.noModifyNoRepair =
        queryNumber(key.get(), L"NoModify") == 1 && queryNumber(key.get(), L"NoRepair") == 1;
    return entry;
}

bool hasUninstallEntry(const std::wstring &product) {
    Key key;
    return openEntry(key, product, KEY_QUERY_VALUE);
}

bool clearUninstallEntry(const std::wstring &product) {
    const std::wstring path = uninstallKey(product);
    bool cleared = true;
    for (HKEY root : entryRoots()) {
        // clearEntryIn comes first in the expression so that a failure in one hive does not keep
        // the other from being cleared.
        cleared = clearEntryIn(root, path) && cleared;
    }
    return cleared;
}

// Machine-wide when the user may write there (administrator rights); otherwise
// the same key for this user, so the product is still listed and found by the
// next installation. A user entry left from an earlier installation goes once
// the machine-wide one is written, so only one is ever listed.
// The machine-wide entry goes only once the user's one is written: an entry
// that names the installation stands at every moment.
bool writeUninstallEntry(const std::wstring &product, const UninstallEntry &entry) {
    // No fallback to the user's hive here: entryRoots() does not look there for this scope, so
    // such an entry would never be found again.
    if (installScope() == InstallScope::AllUsers) {
        return writeEntryIn(HKEY_LOCAL_MACHINE, product, entry);
    }
    if (writeEntryIn(HKEY_LOCAL_MACHINE, product, entry)) {
        // The result is not needed: openEntry reaches the machine-wide entry first even if the
        // user's one stays.
        clearEntryIn(HKEY_CURRENT_USER, uninstallKey(product));
        return true;
    }
    if (!writeEntryIn(HKEY_CURRENT_USER, product, entry)) {
        return false;
    }
    // openEntry looks here first, so an older machine-wide entry would hide the one just written.
    // This also removes what a partly failed machine-wide write left behind.
    clearEntryIn(HKEY_LOCAL_MACHINE, uninstallKey(product));
    return true;
}

// The Run value holds the command only; the shell shows nothing else.
bool setAutorun(const std::wstring &name, const std::wstring &programPath, const LinkLook &) {
    // An empty name would address the Run key's default value, so the autorun functions all turn
    // it away before touching the registry.
    if (name.empty()) {
        return false;
    }
    Key key;
    if (key.create(runRoot(), kRunKey, KEY_SET_VALUE) != ERROR_SUCCESS) {
        return false;
    }
    // Unquoted, a path with spaces lets Windows try "C:\Program.exe" first.
    const std::wstring command =
        programPath.find(L' ') == std::wstring::npos ? programPath : L"\"" + programPath + L"\"";
    return setString(key.get(), name.c_str(), command);
}

// Returns the command as stored, including any quotes setAutorun put around the path; empty when
// there is none.
std::wstring readAutorun(const std::wstring &name) {
    if (name.empty()) {
        return {};
    }
    Key key;
    if (key.open(runRoot(), kRunKey, KEY_QUERY_VALUE) != ERROR_SUCCESS) {
        return {};
    }
    return queryString(key.get(), name.c_str());
}

// Success means the value is absent afterwards, so a missing Run key or value counts as removed.
bool removeAutorun(const std::wstring &name) {
    if (name.empty()) {
        return true;
    }
    Key key;
    const LSTATUS opened = key.open(runRoot(), kRunKey, KEY_SET_VALUE);
    if (opened == ERROR_FILE_NOT_FOUND) {
        return true;
    }
    if (opened != ERROR_SUCCESS) {
        return false;
    }
    const LSTATUS status = RegDeleteValueW(key.get(), name.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// Unlike readAutorun, this tells an empty value from a missing one, through present. The text is
// kept as UTF-8 in data.
AutorunState readAutorunState(const std::wstring &name) {
    AutorunState state;
    if (name.empty()) {
        return state;
    }
    Key key;
    if (key.open(runRoot(), kRunKey, KEY_QUERY_VALUE) != ERROR_SUCCESS) {
        return state;
    }
    DWORD type = 0;
    // With no buffer given, this only tests that the value exists.
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, nullptr) !=
        ERROR_SUCCESS) {
        return state;
    }
    const std::wstring value = queryString(key.get(), name.c_str());
    state.present = true;
    // The first call only measures, the second converts. With the length passed explicitly no null
    // is counted: a single "é" gives 2 bytes. An empty value gives 0, and data stays empty.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()),
                                          nullptr, 0, nullptr, nullptr);
    state.data.resize(static_cast<std::size_t>(bytes > 0 ? bytes : 0));
    if (bytes > 0) {
        WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()),
                            &state.data[0], bytes, nullptr, nullptr);
    }
    return state;
}

// Brings back what readAutorunState saw: a value that was absent is removed if it has been added
// since, and one that was present is written again, even when its text is empty.
bool restoreAutorunState(const std::wstring &name, const AutorunState &state) {
    if (name.empty()) {
        return true;
    }
    if (!state.present) {
        return removeAutorun(name);
    }
    std::wstring value;
    const int chars = MultiByteToWideChar(CP_UTF8, 0, state.data.data(),
                                          static_cast<int>(state.data.size()), nullptr, 0);
    value.resize(static_cast<std::size_t>(chars > 0 ? chars : 0));
    if (chars > 0) {
        MultiByteToWideChar(CP_UTF8, 0, state.data.data(), static_cast<int>(state.data.size()),
                            &value[0], chars);
    }
    Key key;
    return key.create(runRoot(), kRunKey, KEY_SET_VALUE) == ERROR_SUCCESS &&
           setString(key.get(), name.c_str(), value);
}

}  // namespace platform
