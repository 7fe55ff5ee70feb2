// The real orvbrowser program started by the host as the engine's sub-process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/renderer_process.h"

using orvhost::Milliseconds;
using orvhost::RendererProcess;

namespace {

// Runs the program at ORVBROWSER_PATH as a child process and judges it by its exit code, the
// callbacks it traced and the messages it sent. BrowserOptions turns tracing on for each child
// started through RendererProcess, because the trace checks depend on it. A test starts the child,
// may drive it with browser commands, waits for its end and only then reads the trace and
// messages. The last test goes through the shell instead, so that the child has no host at all.
RendererProcess::Options BrowserOptions(const std::string &type) {
    RendererProcess::Options options;
    options.executable = ORVBROWSER_PATH;
    options.process_type = type;
    options.trace_callbacks = true;
    return options;
}

// A fresh, empty working folder for the child.
class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/orvbrowser-test-XXXXXX";
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array and not a string literal.
        path_ = ::mkdtemp(pattern);
        old_ = std::filesystem::current_path();
        // The current folder belongs to the whole process and is inherited by children, so this
        // object must exist before the child is started.
        std::filesystem::current_path(path_);
    }
    ~ScratchFolder() {
        // Step out before deleting, or the test process would be left in a folder that no longer
        // exists.
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(path_);
    }
    bool Empty() const { return std::filesystem::is_empty(path_); }

private:
    std::string path_;
    std::filesystem::path old_;
};

TEST(OrvbrowserProcessTest, WithoutATypeEndsAtOnceWithZeroAndDoesNothing) {
    ScratchFolder folder;
    RendererProcess process;
    ASSERT_TRUE(process.Start(BrowserOptions(""))) << process.error();
    EXPECT_EQ(process.WaitForExit(Milliseconds(10000)), 0);
    EXPECT_TRUE(process.trace().empty());  // not even the start-up hooks ran
    EXPECT_TRUE(process.messages().empty());
    EXPECT_TRUE(folder.Empty());
}

TEST(OrvbrowserProcessTest, RendererGetsTheCallbacksInOrder) {
    RendererProcess renderer;
    ASSERT_TRUE(renderer.Start(BrowserOptions("renderer"))) << renderer.error();
    ASSERT_TRUE(renderer.CreateBrowser(1, 10));
    ASSERT_TRUE(renderer.LoadHtml(1, 10, "<input id='a'><script>var x = 1;</script>"));
    ASSERT_TRUE(renderer.Focus(1, 10, "a"));
    ASSERT_TRUE(renderer.SendProcessMessage(1, "CallJsFunction", {"f", "{}", 1, -1}));
    // The second load replaces the script context: the trace shows a release and a new creation
    // between the process message and the final release.
    ASSERT_TRUE(renderer.LoadScript(1, 10, "var y = 2;"));
    ASSERT_TRUE(renderer.DestroyBrowser(1));
    EXPECT_EQ(renderer.Quit(0), 0);
    EXPECT_EQ(
        renderer.TraceCalls(),
        (std::vector<std::string>{
            "OnBeforeCommandLineProcessing", "OnRegisterCustomSchemes", "GetRenderProcessHandler",
            "OnRenderThreadCreated", "OnWebKitInitialized", "OnBrowserCreated", "OnContextCreated",
            "OnFocusedNodeChanged", "OnProcessMessageReceived", "OnContextReleased",
            "OnContextCreated", "OnContextReleased", "OnBrowserDestroyed"}));
    // The start-up hooks changed nothing and registered no custom scheme; the
    // application is its own render-process handler.
    const nlohmann::json &hook = renderer.trace()[0];
    EXPECT_EQ(hook["process_type"], "renderer");
    EXPECT_EQ(hook["argv_before"], hook["argv_after"]);
    EXPECT_EQ(renderer.trace()[1]["custom_schemes"], nlohmann::json::array());
    EXPECT_EQ(renderer.trace()[1]["released"], true);
    EXPECT_EQ(renderer.trace()[2]["handler"], true);
    // The only message is the bridge's focus notification for the text field.
    ASSERT_EQ(renderer.messages().size(), 1u);
    EXPECT_EQ(renderer.messages()[0].ToString(), "FocusedNodeChanged(true)");
}

TEST(OrvbrowserProcessTest, ExitCodeIsTheEnginesWhenNotNegative) {
    struct Case {
        int engine_code;
        // A negative engine code becomes 0. Passed on unchanged, -3 would reach the parent as 253,
        // because only the low eight bits of an exit status survive.
        int exit_code;
    } cases[] = {{0, 0}, {7, 7}, {-3, 0}, {-1, 0}};
    for (const Case &c : cases) {
        // Quit ends the child, so each case needs a process of its own.
        RendererProcess renderer;
        ASSERT_TRUE(renderer.Start(BrowserOptions("renderer"))) << renderer.error();
        EXPECT_EQ(renderer.Quit(c.engine_code), c.exit_code) << c.engine_code;
    }
    // A host that goes away ends its renderer normally.
    RendererProcess renderer;
    ASSERT_TRUE(renderer.Start(BrowserOptions("renderer"))) << renderer.error();
    renderer.CloseChannel();
    EXPECT_EQ(renderer.WaitForExit(Milliseconds(10000)), 0);
}

TEST(OrvbrowserProcessTest, OtherSubProcessTypesRunTheTwoHooksAndEndWithZero) {
    for (const char *type : {"gpu-process", "utility", "ppapi"}) {
        RendererProcess process;
        RendererProcess::Options options = BrowserOptions(type);
        options.extra_args = {"--lang=zh-CN"};
        ASSERT_TRUE(process.Start(options)) << process.error();
        EXPECT_EQ(process.WaitForExit(Milliseconds(10000)), 0) << type;
        // The renderer's trace goes on to GetRenderProcessHandler after these two hooks; here it
        // must stop.
        EXPECT_EQ(process.TraceCalls(), (std::vector<std::string>{"OnBeforeCommandLineProcessing",
                                                                  "OnRegisterCustomSchemes"}))
            << type;
        ASSERT_EQ(process.trace().size(), 2u);
        EXPECT_EQ(process.trace()[0]["process_type"], type);
        EXPECT_EQ(process.trace()[0]["argv_before"], process.trace()[0]["argv_after"]);
    }
}

TEST(OrvbrowserProcessTest, RendererWithoutAHostChannelFails) {
    std::string command = std::string(ORVBROWSER_PATH) + " --type=renderer 2>/dev/null";
    int status = std::system(command.c_str());
    // WEXITSTATUS has a meaning only after a normal exit. A shell that cannot find the program
    // reports 127, so the 1 below tells a refusal from a missing file.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
