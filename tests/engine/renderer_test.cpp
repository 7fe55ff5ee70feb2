// The engine's renderer runtime in a real child process, driven through the
// host library: contexts per frame, extensions with native functions, script
// values, process messages, focus, console and the process's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/renderer_process.h"

using orvhost::EvalResult;
using orvhost::Milliseconds;
using orvhost::ProcessMessage;
using orvhost::RendererProcess;
using orvhost::Value;

namespace {

constexpr int64_t kMain = 100;
constexpr int64_t kChild = (int64_t{1} << 40) + 5;  // does not fit in 32 bits

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        RendererProcess::Options options;
        options.executable = TEST_RENDERER_PATH;
        options.trace_callbacks = true;
        options.timeout = Patience();
        ASSERT_TRUE(renderer.Start(options)) << renderer.error();
        ASSERT_TRUE(renderer.CreateBrowser(1, kMain)) << renderer.error();
    }

    // How long the renderer's answers are waited for.
    virtual Milliseconds Patience() { return Milliseconds(60000); }

    std::string EvalValue(int64_t frame, const std::string &code, int browser = 1) {
        EvalResult r = renderer.Eval(browser, frame, code);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_FALSE(r.threw) << code << " threw " << r.exception;
        return r.value;
    }

    // The next message with |name| after the first |from| messages.
    ProcessMessage Next(const std::string &name, size_t from = 0) {
        for (size_t seen = from;; ++seen) {
            if (!renderer.WaitForMessages(seen + 1, Patience()))
                return ProcessMessage{};
            if (renderer.messages()[seen].name == name)
                return renderer.messages()[seen];
        }
    }

    std::vector<std::string> Names() {
        renderer.Ping();
        std::vector<std::string> names;
        for (const ProcessMessage &m : renderer.messages())
            names.push_back(m.name);
        return names;
    }

    RendererProcess renderer;
};

TEST_F(RendererTest, ExtensionNativesServeEveryPageButStayPrivate) {
    ASSERT_TRUE(renderer.LoadScript(1, kMain, "var x = 1;"));
    EXPECT_EQ(EvalValue(kMain, "typeof testext.describe + ',' + typeof describe"),
              "function,undefined");
    // The second registration under the same name was refused.
    renderer.SendProcessMessage(1, "Status", {});
    ProcessMessage status = Next("Status");
    EXPECT_EQ(status.args, (std::vector<Value>{true, false}));
    // No extension can come after the first page exists.
    EXPECT_EQ(EvalValue(kMain, "testext.late()"), "false");
}

TEST_F(RendererTest, ScriptValuesKeepTheirTypes) {
    ASSERT_TRUE(renderer.LoadScript(1, kMain, ""));
    EXPECT_EQ(
        EvalValue(kMain,
                  "testext.describe(undefined, null, true, -7, 4000000000, 1.5, 'a\\u4e2d',"
                  " [1,2,3], function named(){}, {k: 1})"),
        "undefined,null,bool:true,int:-7,uint:4000000000,double:1.500000,string:a\xE4\xB8\xAD,"
        "array:3,function:named,object:k;");
    // Objects cross the native boundary as themselves; a date is a type of
    // its own, not an object, and crosses as its time.
    EXPECT_EQ(EvalValue(kMain, "var o = {}; testext.roundtrip(o) === o"), "true");
    EXPECT_EQ(EvalValue(kMain, "testext.describe(new Date(0))"), "date");
    EXPECT_EQ(EvalValue(kMain,
                        "var d = new Date(86400000); var back = testext.roundtrip(d);"
                        "[back instanceof Date, back.getTime(), back === d].join()"),
              "true,86400000,false");
    // Objects, arrays and functions made natively, with property attributes.
    EXPECT_EQ(EvalValue(kMain,
                        "var m = testext.make(); m.s = 'changed';"
                        "[m.n, m.s, m.list[0], m.list[1], m.twice(21)].join('|')"),
              "5|\xE4\xB8\xAD|4000000000||42");
}

TEST_F(RendererTest, OnlyAHandledCallThrowsItsExceptionText) {
    ASSERT_TRUE(renderer.LoadScript(1, kMain, ""));
    struct Case {
        const char *code;
        const char *exception;  // "" when nothing is thrown
        const char *value;
    } cases[] = {
        {"testext.answer(true, 'native failure', 5)", "Error: native failure", ""},
        {"testext.answer(true, '', 5)", "", "5"},
        {"typeof testext.answer(true, '', undefined)", "", "undefined"},
        // Not handled: the text and the result are dropped.
        {"typeof testext.answer(false, 'native failure', 5)", "", "undefined"},
        {"typeof testext.answer(false, '', 5)", "", "undefined"},
    };
    for (const Case &c : cases) {
        EvalResult r = renderer.Eval(1, kMain, c.code);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.exception, c.exception) << c.code;
        if (!r.threw)
            EXPECT_EQ(r.value, c.value) << c.code;
    }
    EXPECT_EQ(EvalValue(kMain,
                        "try { testext.answer(true, 'x', 1); } catch (e) { 'caught ' + "
                        "e.message }"),
              "caught x");
}

TEST_F(RendererTest, ProcessMessagesKeepArgumentTypesBothWays) {
    ASSERT_TRUE(renderer.LoadScript(1, kMain, ""));
    std::vector<Value> args = {1, true, "1", 1.0, Value(), 0, false, "", "\xE4\xB8\xAD"};
    renderer.SendProcessMessage(1, "Echo", args);
    EXPECT_EQ(Next("Echo").args, args);

    // From page script: the message goes out on the page's own browser.
    ASSERT_TRUE(renderer.CreateBrowser(2, 200));
    ASSERT_TRUE(renderer.LoadScript(2, 200, ""));
    size_t before = renderer.messages().size();
    EXPECT_EQ(EvalValue(200, "testext.send('Note', 3, false, 'x', 2.5, null)", 2), "true");
    ProcessMessage note = Next("Note", before);
    EXPECT_EQ(note.browser, 2);
    EXPECT_EQ(note.args, (std::vector<Value>{3, false, "x", 2.5, Value()}));
}

// Strings of a hundred megabytes take their time to convert, many times more
// under a sanitizer on a loaded machine.
class RendererLargeMessageTest : public RendererTest {
protected:
    Milliseconds Patience() override { return Milliseconds(600000); }
};

TEST_F(RendererLargeMessageTest, AMessageAboveTheEngineLimitFailsAlone) {
    // 128 MiB as sent (MessageSizeTest counts a message right at it); "Big"
    // with one string counts 84 bytes besides the string's own.
    const size_t limit = size_t{128} << 20;
    ASSERT_TRUE(
        renderer.LoadScript(1, kMain, "var big = 'x'.repeat(" + std::to_string(limit) + ");"));
    // Over: not sent, and the sender is told; the next message goes as usual.
    EXPECT_EQ(EvalValue(kMain, "testext.send('Big', big) + ' ' + testext.send('Big', 'small')"),
              "false true");
    EXPECT_EQ(Next("Big").args, std::vector<Value>{"small"});

    // The same limit for the host's messages: refused there, the renderer goes on.
    EXPECT_FALSE(renderer.SendProcessMessage(1, "Echo", {std::string(limit, 'y')}));
    EXPECT_NE(renderer.error().find("more than the 134217728 a message may carry"),
              std::string::npos)
        << renderer.error();
    size_t mark = renderer.messages().size();
    ASSERT_TRUE(renderer.SendProcessMessage(1, "Echo", {"small"}));
    EXPECT_EQ(Next("Echo", mark).args, std::vector<Value>{"small"});
    EXPECT_TRUE(renderer.renderer_errors().empty());
}

TEST_F(RendererTest, MissingAndMistypedArgumentsReadAsEmptyValues) {
    renderer.SendProcessMessage(1, "Probe", {"text"});
    EXPECT_EQ(Next("Probe").args, (std::vector<Value>{0, false, "", true, 0, true, "text"}));
}

TEST_F(RendererTest, EachFramePageHasItsOwnContext) {
    ASSERT_TRUE(renderer.LoadScript(1, kMain, "var shared = 'main';"));
    ASSERT_TRUE(renderer.CreateFrame(1, kChild, kMain, "child"));
    ASSERT_TRUE(renderer.LoadScript(1, kChild, "var own = 'child';"));
    EXPECT_EQ(EvalValue(kMain, "typeof own + ' ' + testext.whereami()"),
              "undefined " + std::to_string(kMain));
    EXPECT_EQ(EvalValue(kChild, "typeof shared + ' ' + testext.whereami()"),
              "undefined " + std::to_string(kChild));

    renderer.SendProcessMessage(1, "Frames", {});
    EXPECT_EQ(Next("Frames").args,
              (std::vector<Value>{"100(main);" + std::to_string(kChild) + "<100;", true, 1}));

    // Each context was reported as the frame's current one, on the right browser.
    std::vector<ProcessMessage> created;
    for (const ProcessMessage &m : renderer.messages())
        if (m.name == "ContextCreated")
            created.push_back(m);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0].args, (std::vector<Value>{"100", true, true}));
    EXPECT_EQ(created[1].args, (std::vector<Value>{std::to_string(kChild), true, true}));
}

TEST_F(RendererTest, LoadingReleasesThePreviousContextAndItsValues) {
    ASSERT_TRUE(renderer.LoadScript(1, kMain, "testext.keep(function (s, n) { return s + n; });"));
    ASSERT_TRUE(renderer.CreateFrame(1, kChild, kMain));
    ASSERT_TRUE(renderer.LoadScript(1, kChild, "var kept = 1;"));

    renderer.SendProcessMessage(1, "Invoke", {"a", 7});
    EXPECT_EQ(Next("Invoked").args, std::vector<Value>{"result:string:a7"});

    size_t before = renderer.messages().size();
    ASSERT_TRUE(renderer.LoadScript(1, kMain, "var second = true;"));
    // The child frame goes with the old page, then the main frame's context;
    // each is still the frame's current context when released.
    std::vector<std::string> names = Names();
    std::vector<std::string> after(names.begin() + static_cast<long>(before), names.end());
    EXPECT_EQ(after,
              (std::vector<std::string>{"ContextReleased", "ContextReleased", "ContextCreated"}));
    EXPECT_EQ(renderer.messages()[before].args,
              (std::vector<Value>{std::to_string(kChild), true, true}));
    EXPECT_EQ(renderer.messages()[before + 1].args, (std::vector<Value>{"100", true, true}));
    EXPECT_FALSE(renderer.Eval(1, kChild, "1").ok);

    // Values of the released context are no longer valid.
    renderer.SendProcessMessage(1, "Invoke", {"a", 7});
    EXPECT_EQ(Next("Invoked", before).args, std::vector<Value>{"invalid"});
    EXPECT_EQ(EvalValue(kMain, "typeof kept + ' ' + second"), "undefined true");
}

TEST_F(RendererTest, PostedTasksRunOnTheRendererThreadAfterTheWorkInHand) {
    ASSERT_TRUE(renderer.LoadScript(1, kMain, "var order = [];"));
    EXPECT_EQ(EvalValue(kMain,
                        "var posted = testext.later(function () { order.push('task'); });"
                        "order.push('script'); posted + ': ' + order.join()"),
              "posted: script");
    // Done before the next command is read.
    EXPECT_EQ(EvalValue(kMain, "order.join()"), "script,task");
    EXPECT_EQ(Next("Later").args, (std::vector<Value>{true, false}));
}

TEST_F(RendererTest, FunctionsCalledFromNativeCodeReportTheirExceptions) {
    ASSERT_TRUE(
        renderer.LoadScript(1, kMain, "testext.keep(function (s) { throw new TypeError(s); });"));
    renderer.SendProcessMessage(1, "Invoke", {"bad input", 0});
    EXPECT_EQ(Next("Invoked").args, std::vector<Value>{"exception:Uncaught TypeError: bad input"});
    // The page's console shows it as an uncaught error of the frame.
    ASSERT_EQ(renderer.console().size(), 1u);
    EXPECT_EQ(renderer.console()[0].level, "error");
    EXPECT_EQ(renderer.console()[0].text, "Uncaught TypeError: bad input");
    EXPECT_EQ(renderer.console()[0].frame, kMain);
    EXPECT_EQ(EvalValue(kMain, "1 + 1"), "2");  // the context is still usable
    // OnUncaughtException is off, as by default in the engine.
    for (const std::string &name : Names())
        EXPECT_NE(name, "UncaughtException");
}

TEST_F(RendererTest, AFunctionIsNotRunWithAnEmptyArgument) {
    ASSERT_TRUE(renderer.LoadScript(
        1, kMain, "var runs = 0; testext.keep(function (s, n) { ++runs; return 1; });"));
    renderer.SendProcessMessage(1, "InvokeWithEmpty", {});
    EXPECT_EQ(Next("Invoked").args, std::vector<Value>{"none"});
    EXPECT_EQ(EvalValue(kMain, "runs"), "0");
    size_t mark = renderer.messages().size();
    renderer.SendProcessMessage(1, "Invoke", {"a", 1});
    EXPECT_EQ(Next("Invoked", mark).args, std::vector<Value>{"result:int:1"});
    EXPECT_EQ(EvalValue(kMain, "runs"), "1");
}

TEST(RendererStartTest, OnBrowserCreatedMayComeBeforeOnWebKitInitialized) {
    struct Case {
        bool browser_first;
        std::vector<std::string> calls;
    } cases[] = {
        {false,
         {"OnBeforeCommandLineProcessing", "OnRegisterCustomSchemes", "GetRenderProcessHandler",
          "OnRenderThreadCreated", "OnWebKitInitialized", "OnBrowserCreated", "OnBrowserCreated",
          "OnContextCreated"}},
        {true,
         {"OnBeforeCommandLineProcessing", "OnRegisterCustomSchemes", "GetRenderProcessHandler",
          "OnRenderThreadCreated", "OnBrowserCreated", "OnWebKitInitialized", "OnBrowserCreated",
          "OnContextCreated"}},
    };
    for (const Case &c : cases) {
        RendererProcess renderer;
        RendererProcess::Options options;
        options.executable = TEST_RENDERER_PATH;
        options.trace_callbacks = true;
        options.browser_first = c.browser_first;
        ASSERT_TRUE(renderer.Start(options)) << renderer.error();
        ASSERT_TRUE(renderer.CreateBrowser(1, kMain));
        ASSERT_TRUE(renderer.CreateBrowser(2, 200));
        ASSERT_TRUE(renderer.LoadScript(2, 200, ""));
        EXPECT_EQ(renderer.TraceCalls(), c.calls) << c.browser_first;
        // Either way the extension serves every page.
        EvalResult r = renderer.Eval(2, 200, "typeof testext.describe");
        EXPECT_EQ(r.value, "function") << c.browser_first;
    }
}

TEST_F(RendererTest, FocusReportsTheNodeAndItsEditability) {
    ASSERT_TRUE(renderer.LoadHtml(1, kMain, R"(
        <p id="text">plain</p>
        <input id="field" type="text"><input id="check" type="checkbox">
        <input id="plain" name="no-type"><textarea id="area">x</textarea>
        <div id="rich" contenteditable="true"></div><button id="go">Go</button>
        <span id="box" role="textbox"></span>)"));
    struct Case {
        const char *id;
        const char *tag;
        bool editable;
    } cases[] = {{"field", "INPUT", true},   {"check", "INPUT", false}, {"plain", "INPUT", true},
                 {"area", "TEXTAREA", true}, {"rich", "DIV", true},     {"go", "BUTTON", false},
                 {"text", "P", false},       {"box", "SPAN", true}};
    for (const Case &c : cases) {
        size_t before = renderer.messages().size();
        ASSERT_TRUE(renderer.Focus(1, kMain, c.id)) << renderer.error();
        EXPECT_EQ(Next("Focus", before).args, (std::vector<Value>{c.tag, c.editable, "100"}))
            << c.id;
    }
    size_t before = renderer.messages().size();
    ASSERT_TRUE(renderer.ClearFocus(1));
    EXPECT_EQ(Next("Focus", before).args, (std::vector<Value>{"", false, ""}));
    EXPECT_FALSE(renderer.Focus(1, kMain, "missing"));
}

TEST_F(RendererTest, HtmlPagesRunInlineScriptsInOrderAndReportConsoleOutput) {
    ASSERT_TRUE(renderer.LoadHtml(1, kMain, R"(
        <script>var order = ['first'];</script>
        <!-- <script>order.push('comment');</script> -->
        <script src="ignored.js"></script>
        <SCRIPT type="text/javascript">order.push('second'); console.log('n =', 2, {a: [1]});</SCRIPT>
        <script>throw new Error('stop here');</script>
        <script>order.push('after error'); console.warn(order.join(' '));</script>)",
                                  "https://example.test/page"));
    ASSERT_TRUE(renderer.Ping());
    ASSERT_EQ(renderer.console().size(), 3u);
    EXPECT_EQ(renderer.console()[0].level, "log");
    EXPECT_EQ(renderer.console()[0].text, "n = 2 {\"a\":[1]}");
    EXPECT_EQ(renderer.console()[0].frame, kMain);
    EXPECT_EQ(renderer.console()[1].level, "error");
    EXPECT_EQ(renderer.console()[1].text, "Uncaught Error: stop here");
    EXPECT_EQ(renderer.console()[2].text, "first second after error");
    EvalResult r = renderer.Eval(1, kMain, "undefinedName");
    EXPECT_TRUE(r.threw);
    EXPECT_EQ(r.exception, "ReferenceError: undefinedName is not defined");
    // The console's methods work on the console only.
    r = renderer.Eval(1, kMain, "var log = console.log; log('detached')");
    EXPECT_EQ(r.exception, "TypeError: Illegal invocation");
    EXPECT_EQ(EvalValue(kMain, "console.warn.call(console, 'bound'); 1"), "1");
    ASSERT_EQ(renderer.console().size(), 4u);
    EXPECT_EQ(renderer.console()[3].text, "bound");
}

TEST_F(RendererTest, DestroyingABrowserReleasesItsContextsFirst) {
    ASSERT_TRUE(renderer.LoadScript(1, kMain, ""));
    ASSERT_TRUE(renderer.CreateFrame(1, kChild, kMain));
    ASSERT_TRUE(renderer.LoadScript(1, kChild, ""));
    ASSERT_TRUE(renderer.DestroyBrowser(1));
    std::vector<std::string> calls = renderer.TraceCalls();
    std::vector<std::string> tail(calls.end() - 3, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"OnContextReleased", "OnContextReleased",
                                              "OnBrowserDestroyed"}));
    EXPECT_EQ(renderer.trace()[calls.size() - 3].value("frame", int64_t{0}), kChild);
    EXPECT_FALSE(renderer.Eval(1, kMain, "1").ok);
    EXPECT_FALSE(renderer.CreateFrame(7, 1, kMain));
}

TEST_F(RendererTest, EndsWithTheHostsCodeOrWhenTheHostGoesAway) {
    ASSERT_TRUE(renderer.LoadScript(1, kMain, "testext.keep(function () {});"));
    EXPECT_EQ(renderer.Quit(5), 5);

    RendererProcess second;
    RendererProcess::Options options;
    options.executable = TEST_RENDERER_PATH;
    ASSERT_TRUE(second.Start(options)) << second.error();
    second.CloseChannel();
    EXPECT_EQ(second.WaitForExit(Milliseconds(10000)), 0);

    // Also when the host leaves while the page is still writing to it.
    RendererProcess third;
    ASSERT_TRUE(third.Start(options)) << third.error();
    ASSERT_TRUE(third.CreateBrowser(1, kMain));
    ASSERT_TRUE(third.LoadScript(1, kMain,
                                 "testext.keep(function () { for (var i = 0; i < 20000; ++i) "
                                 "console.log('x'.repeat(200)); });"));
    third.SendProcessMessage(1, "Invoke", {"", 0});
    third.CloseChannel();
    // The page finishes its loop first: under a sanitizer on a loaded machine
    // that alone has taken over ten seconds.
    EXPECT_EQ(third.WaitForExit(Milliseconds(60000)), 0);
}

TEST_F(RendererTest, FrameIdsNeverRepeatWithinTheProcess) {
    ASSERT_TRUE(renderer.CreateFrame(1, kChild, kMain));
    ASSERT_TRUE(renderer.CreateBrowser(2, 200));
    // Taken by another browser's main or child frame, or by a frame that is gone.
    struct Case {
        const char *what;
        nlohmann::json command;
        int64_t id;
    } cases[] = {
        {"a browser on another's main frame id",
         {{"op", "create_browser"}, {"browser", 3}, {"frame", kMain}},
         kMain},
        {"a browser on another's child frame id",
         {{"op", "create_browser"}, {"browser", 3}, {"frame", kChild}},
         kChild},
        {"a child frame on another browser's frame id",
         {{"op", "create_frame"}, {"browser", 2}, {"frame", kChild}, {"parent", 200}},
         kChild},
        {"a child frame on its own main frame's id",
         {{"op", "create_frame"}, {"browser", 2}, {"frame", 200}, {"parent", 200}},
         200},
    };
    for (const Case &c : cases) {
        nlohmann::json reply = renderer.Command(c.command);
        EXPECT_FALSE(reply.value("ok", true)) << c.what;
        EXPECT_EQ(reply.value("error", ""),
                  "frame id " + std::to_string(c.id) + " is already used in this process")
            << c.what;
    }
    ASSERT_TRUE(renderer.RemoveFrame(1, kChild));
    ASSERT_TRUE(renderer.DestroyBrowser(2));
    EXPECT_FALSE(renderer.CreateFrame(1, kChild, kMain));
    EXPECT_FALSE(renderer.CreateBrowser(2, 200));
    EXPECT_FALSE(renderer.CreateBrowser(3, kChild));

    // Nothing was claimed by a refused command: browser 3 is still free.
    ASSERT_TRUE(renderer.CreateBrowser(3, 300));
    renderer.SendProcessMessage(3, "Frames", {});
    EXPECT_EQ(Next("Frames").args, (std::vector<Value>{"300(main);", true, 3}));
}

TEST_F(RendererTest, BadCommandsAreRefusedWithoutHarm) {
    EXPECT_FALSE(renderer.CreateBrowser(1, 5));       // the id is taken
    EXPECT_FALSE(renderer.CreateFrame(1, 7, 999));    // unknown parent
    EXPECT_FALSE(renderer.RemoveFrame(1, kMain));     // the main frame stays
    EXPECT_FALSE(renderer.LoadScript(3, kMain, ""));  // unknown browser
    EXPECT_FALSE(renderer.Eval(1, kMain, "1").ok);    // no page yet
    renderer.SendProcessMessage(9, "Echo", {});       // unknown browser: reported, not fatal
    ASSERT_TRUE(renderer.Ping());
    ASSERT_EQ(renderer.renderer_errors().size(), 1u);
    EXPECT_EQ(renderer.renderer_errors()[0], "no browser 9");
    EXPECT_TRUE(renderer.LoadScript(1, kMain, "var ok = 1;"));

    // Browser ids are ints: a wider one is refused, not cut to its low bits.
    const int64_t wide = (int64_t{1} << 32) + 2;
    for (const char *op : {"create_browser", "load", "eval"}) {
        nlohmann::json reply = renderer.Command(
            {{"op", op}, {"browser", wide}, {"frame", kMain}, {"code", "1"}, {"script", ""}});
        EXPECT_FALSE(reply.value("ok", true)) << op;
        EXPECT_EQ(reply.value("error", ""), "browser id 4294967298 does not fit in 32 bits") << op;
    }
    EXPECT_TRUE(renderer.CreateBrowser(2, 200));
}

}  // namespace
