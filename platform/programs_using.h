#pragma once

#include <string>
#include <vector>

namespace platform {

// The programs that hold the file at path open, as "name (process id)", for
// a message that says what to close. Windows asks the Restart Manager; where
// it cannot tell, the list is empty. Linux: empty, as nothing there keeps a
// file from being renamed or deleted.
std::vector<std::wstring> programsUsing(const std::wstring &path);

}  // namespace platform
