/*
 * Hands the path to Windows; the null destination means delete instead of move.
 */
#include "platform/removal_at_restart.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace platform {

bool removeAtRestart(const std::wstring &path) {
    return MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

}  // namespace platform
