#pragma once

#include <cstdint>
#include <string>

#include "platform/shell.h"

// Registration of an installed product with the operating system: the
// uninstall entry (which also tells the next installation where the previous
// one lives) and the per-user autorun value.
//
// Windows: the uninstall entry is the key
// HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<product>
// in the 32-bit registry view (the same key under HKEY_CURRENT_USER when the
// user may not write the machine-wide one), the autorun value lives under
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run.
// Linux: the uninstall entry is the INI file
// $XDG_CONFIG_HOME/orvexa_setup/<product>.ini, the autorun value is the XDG
// autostart entry $XDG_CONFIG_HOME/autostart/<name>.desktop.
namespace platform {

// The values of an uninstall entry, each stored under the name in its comment.
// The first seven are the product's own; the rest are the fields the system's
// list of programs and deployment tools read. An empty text (or a zero
// EstimatedSize) is not written.
struct UninstallEntry {
    std::wstring displayIcon;      // DisplayIcon
    std::wstring displayName;      // DisplayName
    std::wstring displayVersion;   // DisplayVersion
    std::wstring publisher;        // Publisher
    std::wstring uninstallString;  // UninstallString
    std::wstring installPath;      // InstallPath
    std::wstring exeName;          // ExeName

    std::wstring installLocation;       // InstallLocation
    std::wstring installDate;           // InstallDate, yyyymmdd
    std::wstring quietUninstallString;  // QuietUninstallString
    std::uint32_t estimatedSizeKb = 0;  // EstimatedSize, KiB (a DWORD on Windows)
    bool noModifyNoRepair = false;      // NoModify and NoRepair, both 1 (DWORDs)
};

// Reads the product's uninstall entry; absent values (or an absent entry)
// come back as empty texts.
UninstallEntry readUninstallEntry(const std::wstring &product);

// True when the product's uninstall entry exists.
bool hasUninstallEntry(const std::wstring &product);

// Removes every value and sub-entry of the product's uninstall entry and the
// entry itself. True when no entry is left.
bool clearUninstallEntry(const std::wstring &product);

// Writes the values, in declaration order, creating the entry when needed.
// False when the entry cannot be written (for example for lack of rights on
// Windows). Linux: the INI file holds one key=value line a value, each value
// exactly as it stands, so that any INI reader reads it back; a value with a
// control character (a line break) cannot be held so and is refused.
bool writeUninstallEntry(const std::wstring &product, const UninstallEntry &entry);

// Makes the program at programPath start when the user logs in, under the
// value name `name`. An empty name does nothing and returns false. Linux: the
// autostart entry shows look's name and icon (as createLink's entries do) and
// starts the program in its own folder.
bool setAutorun(const std::wstring &name, const std::wstring &programPath,
                const LinkLook &look = {});

// The command stored under `name`, empty when there is none.
std::wstring readAutorun(const std::wstring &name);

// Removes the autorun value `name`. An empty name removes nothing. True when
// no such value is left.
bool removeAutorun(const std::wstring &name);

// The autorun value `name` exactly as it stands, to be put back later.
// Windows: the Run value's text (UTF-8). Linux: the autostart entry's bytes.
struct AutorunState {
    bool present = false;
    std::string data;
};
AutorunState readAutorunState(const std::wstring &name);
// Puts the value back as the state says: written when present, removed when
// not. An empty or unusable name does nothing. True when it stands so.
bool restoreAutorunState(const std::wstring &name, const AutorunState &state);

}  // namespace platform
