#pragma once

#include <string>

// Shell services the installer needs: shortcuts, the taskbar, the start menu
// and starting the installed program.
namespace platform {

// Creates a shortcut at linkPath to target, whose working folder is target's
// folder. Windows: a shell link (.lnk). Linux: a symbolic link. Fails when
// linkPath exists already.
bool createLink(const std::wstring &target, const std::wstring &linkPath);

// Asks the shell to unpin linkPath from the taskbar. Windows: the
// "taskbarunpin" verb; Linux: nothing to do.
void unpinFromTaskbar(const std::wstring &linkPath);

// Tells the shell that the current user's and the all-users start menus
// changed. Windows: an updated-directory notification for each; Linux:
// nothing to do.
void refreshStartMenus();

// Starts the installed program with its own folder as working folder.
// Windows: the shell's default open action. Linux: started detached. True
// when it was started.
bool openProgram(const std::wstring &programPath);

}  // namespace platform
