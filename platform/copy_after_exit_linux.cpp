/*
 * Linux stubs: no copy is started, so no wait happens.
 */
#include "platform/copy_after_exit.h"

namespace platform {

bool startCopyAfterExit(const std::vector<std::wstring> &) {
    return false;
}

bool waitForProcessToEnd(const std::wstring &) {
    return false;
}

}  // namespace platform
