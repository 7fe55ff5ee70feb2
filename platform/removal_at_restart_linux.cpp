/*
 * Schedules nothing and reports false for every path it is given.
 */
#include "platform/removal_at_restart.h"

namespace platform {

bool removeAtRestart(const std::wstring &) {
    return false;
}

}  // namespace platform
