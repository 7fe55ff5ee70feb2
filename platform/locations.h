#pragma once

#include <string>

// Places the installer needs to know about that differ between systems.
namespace platform {

// The installation directory offered before the user chooses one, for a
// product whose folder is named folderName.
// Windows: C:\<folderName>. Linux: $HOME/<folderName> (the account's home
// when HOME is not set; empty when no home folder is known), for all users
// /opt/<folderName>.
std::wstring defaultInstallDir(const std::wstring &folderName = L"Orvexa");

// The installer's own file, which carries the package.
// Windows: the running executable's full path (GetModuleFileNameW).
// Linux: the running executable's file.
std::wstring installerFilePath();

// The folder where the installer keeps what must outlive a run for this
// user: the journal of an installation in progress and the lock that lets
// one installation run at a time. Not created here.
// Windows: %LOCALAPPDATA%\orvexa_setup. Linux: $XDG_STATE_HOME/orvexa_setup
// ($HOME/.local/state/orvexa_setup by default).
std::wstring installerStateDir();

}  // namespace platform
