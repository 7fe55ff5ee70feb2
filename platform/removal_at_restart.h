#pragma once

#include <string>

namespace platform {

// Asks the system to delete the file at path when the machine next starts,
// for a file that cannot be deleted now because a program holds it open (or
// an empty folder, removed then only when it is empty; scheduled after the
// files it holds, it goes after them).
// Windows: MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT, which needs the
// rights to write the machine's session settings (an administrator). Linux:
// nothing holds a file's name, so there is nothing to schedule: false.
bool removeAtRestart(const std::wstring &path);

}  // namespace platform
