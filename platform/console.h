#pragma once

// The installer's standard output and error when it is started from a command
// line.
namespace platform {

// Windows: a GUI program started from a console has no standard output or
// error of its own; when they are not redirected, this connects them to the
// console of the parent process and sets its output code page to UTF-8.
// Redirected handles are left alone. Linux: nothing to do.
void useParentConsole();

}  // namespace platform
