// The bridge example of orvhost runs and shows the whole exchange.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "host/orvhost_app.h"

namespace {

// Runs the host inside the test process with string streams in place of the console. Lines are
// looked up by presence only, so their order and any further output are not checked.
TEST(BridgeExampleTest, PrintsBothDirectionsOfTheBridge) {
    const char *argv[] = {"orvhost", "--browser", ORVBROWSER_PATH, BRIDGE_EXAMPLE};
    // Left empty: the exchange has to come from the example page alone.
    std::istringstream in;
    std::ostringstream out, err;
    // The count must match the entries of argv. On failure the host's error text is added to the
    // report.
    ASSERT_EQ(orvhost::RunOrvhost(4, const_cast<char **>(argv), in, out, err), 0) << err.str();
    const std::string text = out.str();
    for (const char *line : {
             R"(<- [1] CallCppFunction("add", "[1,2,39]", 1))",
             R"(-> [1] ExecuteJsCallback(1, true, "42"))",
             R"(<- [1] CallCppFunction("quote", "{}", 2))",
             "[1:100] console.warn: TypeError: TaviCefWebInstance.call('echo'): no callback: the "
             "last argument must be a function",
             "[1:100] console.error: Uncaught SyntaxError: Unexpected token o in JSON at "
             "position 1",
             "[1:100] console.log: garbled ok undefined",
             "[1:100] console.log: fail failed {\"reason\":\"refused\"}",
             R"(<- [1] ExecuteCppCallback("{\"seen\":\"600000\",\"at\":\"09:30\"}", 1))",
             R"(<- [1] ExecuteCppCallback("{\"code\":\"600000\",\"bid\":10.51}", 2))",
             "<- [1] FocusedNodeChanged(true)",
             "<- [1] FocusedNodeChanged(false)",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nnot in\n" << text;
    // Nothing answers the call of an unregistered page function (answer id 3).
    EXPECT_NE(text.find(R"(-> [1] CallJsFunction("missing", "{}", 3, -1))"), std::string::npos);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // A callback line ends with its answer id, so one ending in ", 1)" passes and one ending
        // in ", 3)" would be an answer to the unregistered function. The matched prefix ensures
        // there are four characters to cut.
        if (line.rfind("<- [1] ExecuteCppCallback(", 0) == 0)
            EXPECT_NE(line.substr(line.size() - 4), ", 3)") << line;
    }
}

}  // namespace
