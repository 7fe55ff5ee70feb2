// The exception text the handler gives when the bridge refuses a call: the
// page's function name is copied in as text, whatever it holds and however long.
#include <gtest/gtest.h>

#include <string>

#include "browser_subprocess/bridge/cef_js_handler.h"

namespace {

TEST(CallFailureTextTest, HoldsTheWholeNameAsText) {
    const std::string long_name(5000, 'q');
    const struct {
        std::string name;
        std::string text;
    } cases[] = {
        {"quote", "Failed to call function quote."},
        {"", "Failed to call function ."},
        {"%s%n%d%%", "Failed to call function %s%n%d%%."},
        {"\xE8\xA1\x8C\xE6\x83\x85", "Failed to call function \xE8\xA1\x8C\xE6\x83\x85."},
        {long_name, "Failed to call function " + long_name + "."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zarn_cef::MakeCallFailureText(c.name), c.text);
}

}  // namespace
