#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Shell services the installer needs: shortcuts, the taskbar, the start menu
// and starting the installed program.
namespace platform {

// What a desktop shows for a shortcut besides its target. Windows leaves all
// three to the shell (a link shows its target's name and icon).
struct LinkLook {
    std::wstring displayName;  // Linux: the entry's Name
    std::wstring iconFile;     // the product's .ico file
    std::wstring iconName;     // Linux: the icon theme name it is installed under
    // Words passed to the target after its path, each one argument (no
    // quoting needed): e.g. "--uninstall".
    std::vector<std::wstring> arguments;
};

// The file-name suffix of a shortcut: ".lnk" on Windows, ".desktop" on Linux.
std::wstring linkFileSuffix();

// Creates a shortcut at linkPath to target, whose working folder is target's
// folder. Fails when linkPath exists already.
// Windows: a shell link. Linux: an executable desktop entry (Type=Application)
// with Name, Exec, Path and, when look's icon file can be read, Icon: the
// largest picture of the .ico as a PNG under
// $XDG_DATA_HOME/icons/hicolor/<size>x<size>/apps/<iconName>.png.
bool createLink(const std::wstring &target, const std::wstring &linkPath,
                const LinkLook &look = {});

// Removes the icon createLink installed under iconName. Windows: nothing to do.
void removeLinkIcon(const std::wstring &iconName);

// Every file createLink may write or removeLinkIcon may remove for iconName,
// whether it exists or not. Windows: none.
std::vector<std::wstring> linkIconFiles(const std::wstring &iconName);

// Tells the desktop that entries in the applications folder changed.
// Windows: nothing to do (the start menus are refreshed before launch).
// Linux: runs update-desktop-database on $XDG_DATA_HOME/applications when that
// folder and the program exist.
void menuEntriesChanged();

// The cache menuEntriesChanged writes beside the menu entries, whether it
// exists or not. Linux: $XDG_DATA_HOME/applications/mimeinfo.cache;
// Windows: none ("").
std::wstring menuCacheFile();

// Asks the shell to unpin linkPath from the taskbar. Windows: the
// "taskbarunpin" verb; Linux: nothing to do.
void unpinFromTaskbar(const std::wstring &linkPath);

// Tells the shell that the current user's and the all-users start menus
// changed. Windows: an updated-directory notification for each; Linux:
// nothing to do.
void refreshStartMenus();

// Starts the installed program, without arguments, with its own folder as
// working folder, detached from the installer: the call returns as soon as
// the program has started, and the program holds nothing of the installer's
// (standard input, output and error, other open files, its session), so a
// caller that waits for the installer's output to end is not kept waiting by
// the program. Windows: the shell's default open action, with a console of
// its own should the program want one. Linux: a new session whose standard
// streams are /dev/null. True when it was started; *processId (when given)
// is then the program's process id, or 0 when the system does not say.
bool openProgram(const std::wstring &programPath, std::uint32_t *processId = nullptr);

}  // namespace platform
