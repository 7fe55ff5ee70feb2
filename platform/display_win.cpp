/*
 * Answers true without asking the system anything, whatever the session.
 */
#include "platform/display.h"

namespace platform {

bool hasDisplay() {
    return true;
}

}  // namespace platform
