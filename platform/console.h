#pragma once

#include <string>

// The installer's standard output and error when it is started from a command
// line, and the command line itself.
namespace platform {

// Windows: a GUI program started from a console has no standard output or
// error of its own; when they are not redirected, this connects them to the
// console of the parent process and sets its output code page to UTF-8.
// Redirected handles are left alone. Linux: nothing to do.
void useParentConsole();

// The command line exactly as the program was given it, quotes and spacing
// included. Windows: GetCommandLineW, the one string a program receives, of
// which the arguments are only a reading. Linux: empty; a program receives
// its arguments already split, and they are all there is.
std::wstring givenCommandLine();

}  // namespace platform
