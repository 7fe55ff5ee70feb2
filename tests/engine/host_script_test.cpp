// orvhost's pieces: the host command script and the terminal peer's answers,
// against the engine's test renderer.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "host/host_script.h"
#include "host/renderer_process.h"
#include "host/terminal_peer.h"

using orvhost::HostScript;
using orvhost::RendererProcess;
using orvhost::TerminalPeer;

namespace {

// Runs host scripts against a real child renderer process and checks the printed transcript and
// the records the terminal peer keeps. A new renderer is started for each test, but Run makes a
// new script runner for each call on top of the same renderer, peer and stream. So browsers and
// frame ids taken by one script are still taken for the next script in that test. The peer and the
// runner write to the same stream, which is why a test finds commands, results and messages in one
// text.
class HostScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        RendererProcess::Options options;
        options.executable = TEST_RENDERER_PATH;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
        // started renderer.
        ASSERT_TRUE(renderer.Start(options)) << renderer.error();
    }

    bool Run(const std::string &script, std::string *error, const std::string &base_dir = ".") {
        std::istringstream in(script);
        HostScript runner(&renderer, &peer, &out);
        return runner.Run(in, base_dir, error);
    }

    RendererProcess renderer;
    std::ostringstream out;
    // Declared after the renderer and the stream because it keeps pointers to both; members are
    // destroyed in reverse order, so the peer goes first.
    TerminalPeer peer{&renderer, &out};
};

TEST_F(HostScriptTest, DrivesPagesAndPrintsTheExchange) {
    std::string error;
    ASSERT_TRUE(Run(R"(# a comment
browser 1 100
html 1 100 <<END
<input id="f">
<script>var a = [1, 2];</script>
END
eval 1 100 a.length + 1
eval 1 100 <<JS
testext.send('CallCppFunction', 'add', '[1,2,39]', 4);
testext.send('CallCppFunction', 'fail', '{}', 5);
testext.send('CallCppFunction', 'nothing', '{}', 6);
testext.send('CallCppFunction', 'echo', '{"k":"v"}', 'not an id');
JS
focus 1 100 f
send 1 Echo 3 i:-4 true s:word d:0.5 null
sync
quit 3
)",
                    &error))
        << error;
    std::string text = out.str();
    // Each piece is searched for in the whole transcript, so their order relative to each other is
    // not checked.
    for (const char *expected :
         {"> html 1 100 <<END (2 lines)\n", "= number: 3\n",
          "<- [1] CallCppFunction(\"add\", \"[1,2,39]\", 4)\n",
          "-> [1] ExecuteJsCallback(4, true, \"42\")\n",
          "-> [1] ExecuteJsCallback(5, false, \"{\\\"reason\\\":\\\"refused\\\"}\")\n",
          "-> [1] ExecuteJsCallback(6, false, \"\\\"unknown function nothing\\\"\")\n",
          "   (malformed call, not answered)\n", "<- [1] Focus(\"INPUT\", true, \"100\")\n",
          "-> [1] Echo(3, -4, true, \"word\", 0.5, null)\n",
          "<- [1] Echo(3, -4, true, \"word\", 0.5, null)\n", "renderer exited with 3\n"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n"
                                                          << text;
    }
    // Four calls went out, but the one with 'not an id' in the id's place gets no answer: 4, 5 and
    // 6 make three.
    EXPECT_EQ(peer.answered_calls().size(), 3u);
}

TEST_F(HostScriptTest, PeerKeepsPageAnswersAndFocusChanges) {
    std::string error;
    ASSERT_TRUE(Run("browser 1 100\nscript 1 100 var x;\n", &error)) << error;
    // Answer ids count up from 1 for each call, here 1 and then 2. The last argument, 5, is passed
    // on behind the id, as the printed (2, 5) shows.
    EXPECT_EQ(peer.CallPageFunction(1, "quote", "{}", -1), 1);
    EXPECT_EQ(peer.CallPageFunction(1, "quote", "{}", 5), 2);
    // The test renderer sends what the page asks, standing in for the bridge.
    EXPECT_TRUE(renderer
                    .Eval(1, 100,
                          "testext.send('ExecuteCppCallback', '{\"price\":1}', 2);"
                          "testext.send('ExecuteCppCallback', 3, 1);"  // mistyped: ignored
                          "testext.send('FocusedNodeChanged', true);"
                          "testext.send('FocusedNodeChanged', false);")
                    .ok);
    ASSERT_TRUE(renderer.Ping());
    // Id 1 never got an answer and the mistyped callback, with a number for its text, left no
    // entry under 3.
    EXPECT_EQ(peer.page_answers(), (std::map<int, std::string>{{2, "{\"price\":1}"}}));
    EXPECT_EQ(peer.focus_changes(), (std::vector<bool>{true, false}));
    EXPECT_NE(out.str().find("-> [1] CallJsFunction(\"quote\", \"{}\", 2, 5)\n"),
              std::string::npos);

    // Answer ids stay positive: after the largest int they start again at 1.
    peer.SetNextAnswerId(2147483647);
    EXPECT_EQ(peer.CallPageFunction(1, "quote", "{}"), 2147483647);
    EXPECT_EQ(peer.CallPageFunction(1, "quote", "{}"), 1);
}

TEST_F(HostScriptTest, ReadsPagesFromFilesBesideTheScript) {
    // A writable array, since mkdtemp replaces the X's in place.
    char folder[] = "/tmp/orvhost-test-XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    std::string page = std::string(folder) + "/page.html";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the script reads it.
    std::ofstream(page) << "<script>var fromFile = 'yes';</script>";
    std::string error;
    EXPECT_TRUE(Run("browser 1 100\nhtml 1 100 @page.html\neval 1 100 fromFile\n", &error, folder))
        << error;
    EXPECT_NE(out.str().find("= string: yes\n"), std::string::npos);
    // The page goes first because rmdir removes an empty folder only.
    std::remove(page.c_str());
    ::rmdir(folder);
}

TEST_F(HostScriptTest, StopsAtTheFirstBadLineWithItsNumber) {
    struct Case {
        const char *script;
        const char *error;
    } cases[] = {
        {"browser 5 100\nfly 1\n", "line 2: unknown command \"fly\""},
        {"browser x 100\n", "line 1: expected browser id"},
        {"browser 4 101\nbrowser 4 102\n", "line 2: browser 4 exists"},
        {"browser 6 103\nbrowser 7 103\n", "line 2: frame id 103 is already used in this process"},
        {"\n\nsend 1 Name q:1\n",
         "line 3: bad argument q:1 (use null, true, false, 3, i:3, d:1.5, s:text)"},
        {"html 1 100 <<END\n<p>\n", "line 1: no closing END"},
        {"browser 2 1\nhtml 2 1 @missing.html\n", "line 2: cannot read ./missing.html"},
        {"browser 3 3\nscript 3 3 1\nfocus 3 3 nobody\n",
         "line 3: no element with id \"nobody\" in frame 3"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_FALSE(Run(c.script, &error)) << c.script;
        EXPECT_EQ(error, c.error) << c.script;
    }
}

}  // namespace
