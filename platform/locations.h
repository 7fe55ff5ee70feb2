#pragma once

#include <string>

// Places the installer needs to know about that differ between systems.
namespace platform {

// The installation directory offered before the user chooses one.
// Windows: C:\Orvexa. Linux: $HOME/Orvexa.
std::wstring defaultInstallDir();

// The installer's own file, which carries the package.
// Windows: the running executable's full path (GetModuleFileNameW).
// Linux: the running executable's file.
std::wstring installerFilePath();

}  // namespace platform
