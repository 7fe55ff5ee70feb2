/*
 * Answers every query with an empty list, whatever the path.
 */
#include "platform/programs_using.h"

namespace platform {

std::vector<std::wstring> programsUsing(const std::wstring &) {
    return {};
}

}  // namespace platform
