#pragma once

#include <string>

// Whom an installation is for: the user who runs the installer (the
// default) or every user of the machine. The scope decides where the
// uninstall entry, the shortcuts, the autorun value and the default folder
// go; the rest of the platform layer reads it from here.
//
//                 current user                      all users
// Windows entry   HKLM (HKCU without the rights)    HKLM, 32-bit view
//         links   the user's desktop, start menu    public desktop, common programs
//         autorun HKCU ...\Run                      HKLM ...\Run
//         folder  C:\<product>                      C:\<product>
// Linux   entry   $XDG_CONFIG_HOME/orvexa_setup     $ORVEXA_SETUP_SYSTEM_DIR, else
// /etc/orvexa_setup
//         links   desktop, $XDG_DATA_HOME           no desktop; first of $XDG_DATA_DIRS
//                 /applications, icons/hicolor      (/usr/local/share): applications, icons
//         autorun $XDG_CONFIG_HOME/autostart        first of $XDG_CONFIG_DIRS (/etc/xdg)/autostart
//         folder  $HOME/<product>                   /opt/<product>
namespace platform {

enum class InstallScope { CurrentUser, AllUsers };

// The scope of this process's run; CurrentUser until set.
InstallScope installScope();
void setInstallScope(InstallScope scope);

// Sets the scope for as long as it lives, then puts the earlier one back:
// for work done on an installation of the other scope.
class ScopedInstallScope {
public:
    explicit ScopedInstallScope(InstallScope scope) : previous_(installScope()) {
        setInstallScope(scope);
    }
    ~ScopedInstallScope() { setInstallScope(previous_); }
    ScopedInstallScope(const ScopedInstallScope &) = delete;
    ScopedInstallScope &operator=(const ScopedInstallScope &) = delete;

private:
    InstallScope previous_;
};

// The folder desktop shortcuts go into, in native form; empty where the
// scope has none (Linux, all users: desktops have no shared folder).
std::wstring desktopShortcutFolder();

// The folder that holds the start-menu (applications menu) folders.
std::wstring programsMenuFolder();

// Empty when this run may write the places of an all-users installation;
// otherwise what stands in the way, as one phrase, English.
// Windows: the process token is not an elevated administrator's.
// Linux: the first of the system entry folder, the applications, icons and
// autostart folders that the effective user may not write (the nearest
// existing folder on its way decides).
std::wstring allUsersWriteProblem();

// True where this program can be started again with the rights an
// all-users run needs, the system asking the user for them (Windows: user
// account control). Linux: false.
bool canRunElevated();

// Starts this program again, elevated, with the arguments given (one
// command-line text, as Windows passes it) and waits for it to end. True
// with its exit code in *exitCode; false when it was not started (the user
// declined, or canRunElevated is false).
bool runElevated(const std::wstring &arguments, int *exitCode);

}  // namespace platform
