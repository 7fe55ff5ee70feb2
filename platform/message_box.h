#pragma once

#include <string>

namespace platform {

// Shows a modal question with a question icon, Yes and No buttons and no owner
// window; blocks until it is answered. Texts are UTF-8. True means Yes.
bool askYesNo(const std::string &text, const std::string &caption);

}  // namespace platform
