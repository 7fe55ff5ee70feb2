/*
 * Linux versions: no console to attach, no raw command line.
 */
#include "platform/console.h"

namespace platform {

void useParentConsole() {}

std::wstring givenCommandLine() {
    return {};
}

}  // namespace platform
