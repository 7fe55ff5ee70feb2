// The page-to-native bridge end to end: page scripts in a real orvbrowser
// renderer, driven by the host, which plays the terminal's main program by
// hand (every answer below is sent explicitly).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
constexpr int64_t kChild = 200;
// A frame id that does not fit in 32 bits; its low 32 bits equal kChild.
constexpr int64_t kWideChild = (int64_t{1} << 32) + kChild;

// Page helpers: rec(tag) makes a callback that logs what it receives.
const char kRecorder[] = R"(
  var log = [];
  function show(v) { return v === undefined ? 'undefined' : JSON.stringify(v); }
  function rec(tag) {
    return function (ok, result) { log.push(tag + ':' + ok + ':' + show(result)); };
  }
)";

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(renderer.Start(Options())) << renderer.error();
        ASSERT_TRUE(renderer.CreateBrowser(1, kMain)) << renderer.error();
        ASSERT_TRUE(renderer.LoadScript(1, kMain, kRecorder)) << renderer.error();
    }

    virtual RendererProcess::Options Options() {
        RendererProcess::Options options;
        options.executable = ORVBROWSER_PATH;
        return options;
    }

    // Runs |code| in the frame's page and returns String(result).
    std::string Eval(const std::string &code, int64_t frame = kMain, int browser = 1) {
        EvalResult r = renderer.Eval(browser, frame, code);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_FALSE(r.threw) << code << " threw " << r.exception;
        return r.value;
    }

    // The exception text |code| throws in the page ("" when it does not throw).
    std::string Throws(const std::string &code, int64_t frame = kMain) {
        EvalResult r = renderer.Eval(1, frame, code);
        EXPECT_TRUE(r.ok) << r.error;
        return r.exception;
    }

    // Messages received after the first |from|, once everything sent has been handled.
    std::vector<ProcessMessage> Since(size_t from) {
        EXPECT_TRUE(renderer.Ping());
        const std::vector<ProcessMessage> &all = renderer.messages();
        return std::vector<ProcessMessage>(all.begin() + static_cast<long>(from), all.end());
    }

    // The single message that |code| makes the page send.
    ProcessMessage SentBy(const std::string &code, int64_t frame = kMain, int browser = 1) {
        size_t mark = renderer.messages().size();
        Eval(code, frame, browser);
        std::vector<ProcessMessage> sent = Since(mark);
        EXPECT_EQ(sent.size(), 1u) << code;
        return sent.empty() ? ProcessMessage{} : sent[0];
    }

    void Answer(int call_id, bool status, const std::string &result, int browser = 1) {
        renderer.SendProcessMessage(browser, "ExecuteJsCallback", {call_id, status, result});
    }

    std::string Log(int64_t frame = kMain) {
        EXPECT_TRUE(renderer.Ping());
        return Eval("log.join('|')", frame);
    }

    // The page function's answer to "CallJsFunction", or "nothing".
    std::string CallPage(const std::string &name, int selector = -1, int browser = 1) {
        size_t mark = renderer.messages().size();
        renderer.SendProcessMessage(browser, "CallJsFunction", {name, "{}", 5, selector});
        std::vector<ProcessMessage> sent = Since(mark);
        return sent.empty() ? std::string("nothing") : sent[0].args[0].AsString();
    }

    // The console lines that arrived after the first |from|.
    std::vector<std::string> ConsoleSince(size_t from) {
        EXPECT_TRUE(renderer.Ping());
        std::vector<std::string> lines;
        for (size_t i = from; i < renderer.console().size(); ++i)
            lines.push_back(renderer.console()[i].level + ": " + renderer.console()[i].text);
        return lines;
    }

    RendererProcess renderer;
};

TEST_F(BridgeTest, CallIdsCountFromZeroAcrossBrowsersAndFrames) {
    ASSERT_TRUE(renderer.CreateBrowser(2, 300));
    ASSERT_TRUE(renderer.LoadScript(2, 300, kRecorder));
    ASSERT_TRUE(renderer.CreateFrame(1, kWideChild, kMain));
    ASSERT_TRUE(renderer.LoadScript(1, kWideChild, kRecorder));

    struct Case {
        int browser;
        int64_t frame;
        int id;
    } cases[] = {{1, kMain, 0}, {2, 300, 1}, {1, kWideChild, 2}, {2, 300, 3}, {1, kMain, 4}};
    for (const Case &c : cases) {
        ProcessMessage m = SentBy("TaviCefWebInstance.call('quote', rec('q'))", c.frame, c.browser);
        EXPECT_EQ(m.browser, c.browser);
        EXPECT_EQ(m.name, "CallCppFunction");
        EXPECT_EQ(m.args, (std::vector<Value>{"quote", "{}", c.id}));
    }
}

TEST_F(BridgeTest, TheArgumentTravelsAsItsJsonText) {
    struct Case {
        const char *call;
        const char *name;
        const char *text;
    } cases[] = {
        {"call('f', rec('a'))", "f", "{}"},
        {"call('f', rec('a'), undefined)", "f", "{}"},
        {"call('f', {code: '600000', n: [1, 2.5]}, rec('a'))", "f",
         R"({"code":"600000","n":[1,2.5]})"},
        {"call('f', null, rec('a'))", "f", "null"},
        {"call('f', 'text', rec('a'))", "f", "\"text\""},
        {"call('f', 7, rec('a'))", "f", "7"},
        {"call('f', [], rec('a'))", "f", "[]"},
        {"call('\xE8\xA1\x8C\xE6\x83\x85', '\xE4\xB8\xAD', rec('a'))", "\xE8\xA1\x8C\xE6\x83\x85",
         "\"\xE4\xB8\xAD\""},
    };
    int id = 0;
    for (const Case &c : cases) {
        size_t mark = renderer.messages().size();
        // The page gets nothing back at once.
        EXPECT_EQ(Eval(std::string("typeof TaviCefWebInstance.") + c.call), "undefined");
        std::vector<ProcessMessage> sent = Since(mark);
        ASSERT_EQ(sent.size(), 1u) << c.call;
        EXPECT_EQ(sent[0].args, (std::vector<Value>{c.name, c.text, id++})) << c.call;
    }
}

TEST_F(BridgeTest, LoneSurrogatesLeaveAsValidText) {
    // The texts leave as UTF-8: an unpaired surrogate becomes U+FFFD, a pair
    // its character. Inside JSON text this engine's JSON.stringify writes an
    // unpaired surrogate as an escape; the shipped engine's older one wrote it
    // as it is, which the conversion then replaced (cef_engine/FIDELITY.md).
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(SentBy("TaviCefWebInstance.call('f\\ud800', rec('name'))").args[0],
              Value("f" + replacement));
    const std::string argument =
        SentBy("TaviCefWebInstance.call('f', '\\ud800x', rec('text'))").args[1].AsString();
    EXPECT_TRUE(argument == "\"\\ud800x\"" || argument == "\"" + replacement + "x\"") << argument;
    EXPECT_EQ(SentBy("TaviCefWebInstance.call('f', '\\ud83d\\udcc8', rec('pair'))").args[1],
              Value("\"\xF0\x9F\x93\x88\""));
    // An escaped one in an answer reaches the page as the code unit it names.
    Eval("TaviCefWebInstance.call('f', function (ok, r) { log.push(r.charCodeAt(0)); })");
    Answer(3, true, "\"\\ud800\"");
    EXPECT_EQ(Log(), "55296");
}

TEST_F(BridgeTest, ACallThatCannotBeSentThrowsATypeErrorNamingTheArgument) {
    // The callback is the last argument; a function before it is an argument.
    const std::string echo = "TypeError: TaviCefWebInstance.call('echo'): ";
    const std::string unnamed =
        "TypeError: TaviCefWebInstance.call: the function name (argument 1) is ";
    struct Case {
        const char *call;
        std::string exception;
    } cases[] = {
        {"call('echo', undefined, rec('a'))",
         echo + "the argument (argument 2) is undefined, which has no JSON text"},
        {"call('echo', Symbol('s'), rec('a'))",
         echo + "the argument (argument 2) is a symbol, which has no JSON text"},
        {"call('echo', function () {}, rec('a'))",
         echo + "the argument (argument 2) is a function, which has no JSON text"},
        {"call('echo', {toJSON: function () {}}, rec('a'))",
         echo + "the argument (argument 2) is an object, which has no JSON text"},
        {"call('echo', {a: 1})", echo + "no callback: the last argument must be a function"},
        {"call('echo')", echo + "no callback: the last argument must be a function"},
        {"call('echo', rec('a'), 'text')",
         echo + "the callback (argument 3) is a string, not a function"},
        {"call('echo', 'x', null)", echo + "the callback (argument 3) is null, not a function"},
        {"call()", unnamed + "undefined, not a string"},
        {"call(5, rec('a'))", unnamed + "a number, not a string"},
        {"call(new String('f'), {}, rec('a'))", unnamed + "an object, not a string"},
    };
    size_t mark = renderer.messages().size();
    size_t console_mark = renderer.console().size();
    for (const Case &c : cases)
        EXPECT_EQ(Throws(std::string("TaviCefWebInstance.") + c.call), c.exception) << c.call;
    // The page can catch it as it catches its own errors.
    EXPECT_EQ(Eval("try { TaviCefWebInstance.call('echo', undefined, rec('a')); } "
                   "catch (e) { e instanceof TypeError; }"),
              "true");
    // An argument JSON.stringify rejects throws the script engine's own error.
    EXPECT_EQ(Throws("var o = {}; o.self = o; TaviCefWebInstance.call('f', o, rec('a'))")
                  .rfind("TypeError: Converting circular structure to JSON", 0),
              0u);
    EXPECT_TRUE(Since(mark).empty());
    EXPECT_TRUE(ConsoleSince(console_mark).empty());
    // Nothing was counted: the first call that goes out still has id 0.
    EXPECT_EQ(SentBy("TaviCefWebInstance.call('f', rec('a'))").args[2], Value(0));
}

TEST_F(BridgeTest, ARefusedRegistrationReturnsUndefinedAndSendsNothing) {
    // The handler refuses by not handling the call, so the engine drops its
    // exception text: the page sees undefined, as for an accepted request.
    const char *refused[] = {
        "TaviCefWebInstance.register('f', 'not a function')",
        "TaviCefWebInstance.register('f')",
        "TaviCefWebInstance.register(3, function () {})",
    };
    size_t mark = renderer.messages().size();
    size_t console_mark = renderer.console().size();
    for (const char *code : refused)
        EXPECT_EQ(Eval(std::string("typeof ") + code), "undefined") << code;
    EXPECT_TRUE(Since(mark).empty());
    EXPECT_TRUE(ConsoleSince(console_mark).empty());
    EXPECT_EQ(CallPage("f"), "nothing");
    // The natives stay out of the page's reach.
    EXPECT_EQ(Eval("typeof call + ' ' + typeof register"), "undefined undefined");
}

TEST_F(BridgeTest, AnswersReachTheirOwnCallbacksOnce) {
    for (const char *tag : {"a", "b", "c", "d", "e"})
        Eval(std::string("TaviCefWebInstance.call('f', rec('") + tag + "'))");
    // Out of order, every JSON kind, a text that is no JSON, a repeated and an unknown id.
    Answer(2, true, R"({"price":10.5,"list":[1,"x"]})");
    Answer(0, false, R"("refused")");
    Answer(2, true, "{}");
    Answer(4, true, "not json");
    Answer(99, true, "1");
    Answer(-1, true, "1");
    Answer(3, true, "null");
    Answer(1, true, "42");
    EXPECT_EQ(Log(),
              "c:true:{\"price\":10.5,\"list\":[1,\"x\"]}|a:false:\"refused\"|"
              "e:true:undefined|d:true:null|b:true:42");
    // The text that is no JSON reached its callback as undefined; the page's
    // console shows why.
    EXPECT_EQ(ConsoleSince(0), (std::vector<std::string>{
                                   "error: Uncaught SyntaxError: Unexpected token o in JSON at "
                                   "position 1"}));
    Answer(1, true, "43");
    EXPECT_EQ(Log(),
              "c:true:{\"price\":10.5,\"list\":[1,\"x\"]}|a:false:\"refused\"|"
              "e:true:undefined|d:true:null|b:true:42");
}

TEST_F(BridgeTest, ACallbackThatCallsAgainGetsANewId) {
    Eval(R"(TaviCefWebInstance.call('first', function (ok, r) {
              log.push('first:' + r);
              TaviCefWebInstance.call('second', rec('second'));
            }))");
    size_t mark = renderer.messages().size();
    Answer(0, true, "1");
    std::vector<ProcessMessage> sent = Since(mark);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args, (std::vector<Value>{"second", "{}", 1}));
    // The delivered call is gone, the new one waits.
    Answer(0, true, "2");
    Answer(1, true, "3");
    EXPECT_EQ(Log(), "first:1|second:true:3");
}

TEST_F(BridgeTest, ACallbackThatThrowsIsReportedAndItsCallForgotten) {
    Eval(
        "TaviCefWebInstance.call('f', function (ok, r) { log.push(r); throw new Error('bad ' + r); "
        "})");
    Eval("TaviCefWebInstance.call('g', rec('g'))");
    size_t console_mark = renderer.console().size();
    Answer(0, true, "1");
    EXPECT_EQ(ConsoleSince(console_mark),
              (std::vector<std::string>{"error: Uncaught Error: bad 1"}));
    // The entry is gone: a second answer runs nothing; the other call is untouched.
    Answer(0, true, "2");
    Answer(1, true, "3");
    EXPECT_EQ(Log(), "1|g:true:3");
    EXPECT_EQ(ConsoleSince(console_mark).size(), 1u);
}

TEST_F(BridgeTest, ARemovedChildFrameTakesItsCallsAndFunctionsWithIt) {
    ASSERT_TRUE(renderer.CreateFrame(1, kChild, kMain));
    ASSERT_TRUE(renderer.LoadScript(1, kChild, kRecorder));
    Eval("TaviCefWebInstance.call('f', function () { console.log('late'); })", kChild);  // 0
    Eval("TaviCefWebInstance.register('onQuote', function () { return {v: 1}; })", kChild);
    Eval("TaviCefWebInstance.call('f', rec('main'))");  // 1
    Eval("TaviCefWebInstance.register('onQuote', function () { return {v: 'main'}; })");

    ASSERT_TRUE(renderer.RemoveFrame(1, kChild));
    size_t console_mark = renderer.console().size();
    Answer(0, true, "1");
    EXPECT_EQ(CallPage("onQuote", static_cast<int>(kChild)), "nothing");
    EXPECT_TRUE(ConsoleSince(console_mark).empty());

    // A new child frame in its place (frame ids never repeat in a process):
    // it registers the name for itself, and new calls take the next ids.
    const int64_t next_child = kChild + 1;
    ASSERT_TRUE(renderer.CreateFrame(1, next_child, kMain));
    ASSERT_TRUE(renderer.LoadScript(1, next_child, kRecorder));
    Eval("TaviCefWebInstance.register('onQuote', function () { return {v: 2}; })", next_child);
    EXPECT_EQ(CallPage("onQuote", static_cast<int>(next_child)), R"({"v":2})");
    EXPECT_EQ(CallPage("onQuote", static_cast<int>(kChild)), "nothing");
    EXPECT_EQ(SentBy("TaviCefWebInstance.call('f', rec('new'))", next_child).args[2], Value(2));
    Answer(2, true, "2");
    EXPECT_EQ(Log(next_child), "new:true:2");

    // The main frame kept its own.
    EXPECT_EQ(CallPage("onQuote"), R"({"v":"main"})");
    Answer(1, true, "1");
    EXPECT_EQ(Log(), "main:true:1");
}

TEST_F(BridgeTest, TwoBrowsersNeverShareAFrameId) {
    // A second browser on the first one's frame id is refused outright, so a
    // page function of one browser is never taken for the other's.
    EXPECT_FALSE(renderer.CreateBrowser(2, kMain));
    ASSERT_TRUE(renderer.CreateBrowser(2, 300));
    ASSERT_TRUE(renderer.LoadScript(2, 300, kRecorder));
    Eval("TaviCefWebInstance.register('who', function () { return {browser: 1}; })");
    Eval("TaviCefWebInstance.register('who', function () { return {browser: 2}; })", 300, 2);
    EXPECT_EQ(CallPage("who", -1, 1), R"({"browser":1})");
    EXPECT_EQ(CallPage("who", -1, 2), R"({"browser":2})");
    EXPECT_EQ(CallPage("who", static_cast<int>(kMain), 2), "nothing");
}

TEST_F(BridgeTest, AnswersForAPageThatWentAwayAreIgnored) {
    ASSERT_TRUE(renderer.CreateFrame(1, kWideChild, kMain));
    ASSERT_TRUE(renderer.LoadScript(1, kWideChild, kRecorder));
    ASSERT_TRUE(renderer.CreateBrowser(2, 300));
    ASSERT_TRUE(renderer.LoadScript(2, 300, kRecorder));
    const char *late = "TaviCefWebInstance.call('f', function () { console.log('late'); })";
    Eval(late, kWideChild);                             // 0
    Eval(late, 300, 2);                                 // 1
    Eval("TaviCefWebInstance.call('f', rec('main'))");  // 2

    // The child's page is replaced and browser 2 closed; the main page stays.
    ASSERT_TRUE(renderer.LoadScript(1, kWideChild, kRecorder));
    ASSERT_TRUE(renderer.DestroyBrowser(2));
    Answer(0, true, "1");
    Answer(1, true, "1", 2);
    Answer(1, true, "1");
    Answer(2, true, "2");
    EXPECT_EQ(Log(), "main:true:2");
    for (const orvhost::ConsoleLine &line : renderer.console())
        EXPECT_NE(line.text, "late");

    // The counter goes on; the new page's calls are answered as usual.
    EXPECT_EQ(SentBy("TaviCefWebInstance.call('f', rec('new'))", kWideChild).args[2], Value(3));
    Answer(3, true, "3");
    EXPECT_EQ(Log(kWideChild), "new:true:3");
}

TEST_F(BridgeTest, CallsStillWaitingWhenAPageGoesAwayAreCountedOnItsConsole) {
    ASSERT_TRUE(renderer.CreateFrame(1, kChild, kMain));
    ASSERT_TRUE(renderer.LoadScript(1, kChild, kRecorder));
    Eval("TaviCefWebInstance.call('f', rec('c'))", kChild);  // 0
    for (int i = 0; i < 3; ++i)
        Eval("TaviCefWebInstance.call('f', rec('m'))");  // 1, 2, 3
    Answer(2, true, "2");
    ASSERT_TRUE(renderer.Ping());

    // A new main page: the child frame's page goes first, then the main one.
    size_t mark = renderer.console().size();
    ASSERT_TRUE(renderer.LoadScript(1, kMain, kRecorder));
    ASSERT_TRUE(renderer.Ping());
    std::vector<std::string> lines;
    for (size_t i = mark; i < renderer.console().size(); ++i) {
        const orvhost::ConsoleLine &line = renderer.console()[i];
        lines.push_back(std::to_string(line.frame) + " " + line.level + ": " + line.text);
    }
    const std::string dropped = " still waiting for an answer dropped as the page goes away";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         std::to_string(kChild) + " warn: TaviCefWebInstance: 1 call" + dropped,
                         std::to_string(kMain) + " warn: TaviCefWebInstance: 2 calls" + dropped}));
    // Nothing waits now: the next page goes without a word.
    mark = renderer.console().size();
    ASSERT_TRUE(renderer.LoadScript(1, kMain, kRecorder));
    EXPECT_TRUE(ConsoleSince(mark).empty());
}

// Messages of tens of megabytes: each copy and conversion on the way takes
// its time, many times more under a sanitizer on a loaded machine, so the
// renderer's answers are waited for far longer than usual.
class BridgeLargeMessageTest : public BridgeTest {
protected:
    RendererProcess::Options Options() override {
        RendererProcess::Options options = BridgeTest::Options();
        options.timeout = kPatience;
        return options;
    }

    static constexpr Milliseconds kPatience{600000};
};

TEST_F(BridgeLargeMessageTest, SixtyMegabyteCallsAndAnswersPass) {
    ASSERT_TRUE(renderer.CreateBrowser(2, 300));
    ASSERT_TRUE(renderer.LoadScript(2, 300, kRecorder));
    // Ten million U+0000 make 60 MiB of JSON text, six bytes each, and more
    // once the channel escapes that text again.
    const size_t count = 10 * 1024 * 1024;
    Eval("var zeros = '\\u0000'.repeat(" + std::to_string(count) +
         "); TaviCefWebInstance.call('echo', zeros, function (ok, r) {"
         "  log.push(ok + ' ' + r.length + ' ' + (r === zeros)); })");
    ASSERT_TRUE(renderer.WaitForMessages(1, kPatience));
    const ProcessMessage call = renderer.messages().back();
    ASSERT_EQ(call.args.size(), 3u);
    const std::string &text = call.args[1].AsString();
    EXPECT_EQ(text.size(), 6 * count + 2);
    EXPECT_EQ(text.substr(0, 13), "\"\\u0000\\u0000");
    // The answer as large, back to the page.
    ASSERT_TRUE(renderer.SendProcessMessage(1, "ExecuteJsCallback", {0, true, text}));
    EXPECT_EQ(Log(), "true " + std::to_string(count) + " true");
    // The other browser's page kept working.
    EXPECT_EQ(SentBy("TaviCefWebInstance.call('f', rec('other'))", 300, 2).args[2], Value(1));
    Answer(1, true, "1", 2);
    ASSERT_TRUE(renderer.Ping());
    EXPECT_EQ(Eval("log.join('|')", 300, 2), "other:true:1");
    EXPECT_TRUE(renderer.renderer_errors().empty());
}

TEST_F(BridgeLargeMessageTest, ACallOrAnswerTooLargeForOneMessageFailsAlone) {
    // More than the 128 MiB a process message carries once the name, the
    // ids and the message's framing (4096 bytes at most) are added.
    const size_t big = size_t{128} << 20;
    Eval("var big = 'x'.repeat(" + std::to_string(big) +
         "); TaviCefWebInstance.register('huge', function () { return {s: big}; });");
    size_t mark = renderer.messages().size();
    // The call is not sent and takes no id; its callback hears why later, as
    // for an answer. The next call goes as usual.
    EXPECT_EQ(Eval("TaviCefWebInstance.call('echo', big, rec('echo'));"
                   "TaviCefWebInstance.call('f', rec('f')); log.join('|')"),
              "");
    std::vector<ProcessMessage> sent = Since(mark);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args, (std::vector<Value>{"f", "{}", 0}));
    EXPECT_EQ(Log(), "echo:false:\"the call of 'echo' was not sent: it is " +
                         std::to_string(big + 2 + 4 + 4096) +
                         " bytes as a message, more than the 134217728 a process message may "
                         "carry\"");

    // An answer as large stays with the host; the call still waits for its own.
    EXPECT_FALSE(
        renderer.SendProcessMessage(1, "ExecuteJsCallback", {0, true, std::string(big, '1')}));
    Answer(0, true, "1");
    // A page function's answer as large is not sent; the page's console says why.
    size_t console_mark = renderer.console().size();
    EXPECT_EQ(CallPage("huge"), "nothing");
    EXPECT_EQ(ConsoleSince(console_mark),
              std::vector<std::string>{
                  "warn: TaviCefWebInstance: the answer of page function 'huge' is " +
                  std::to_string(big + 8 + 4096) +
                  " bytes as a message, more than the 134217728 a process message may carry; it "
                  "was not sent"});
    EXPECT_EQ(Log(), "echo:false:\"the call of 'echo' was not sent: it is " +
                         std::to_string(big + 2 + 4 + 4096) +
                         " bytes as a message, more than the 134217728 a process message may "
                         "carry\"|f:true:1");
    EXPECT_TRUE(renderer.renderer_errors().empty());
}

TEST_F(BridgeTest, ThousandsOfMixedCallsFromOnePageKeepWorking) {
    // Both natives are hit in turn from optimised page code; 3900 of the
    // registrations are refused.
    EXPECT_EQ(Eval(R"(
        for (var i = 0; i < 4000; ++i) {
          TaviCefWebInstance.call('f', {i: i}, rec('x'));
          TaviCefWebInstance.register('r' + (i % 100), (j => () => ({i: j}))(i));
        }
        'done')"),
              "done");
    ASSERT_TRUE(renderer.WaitForMessages(4000, Milliseconds(10000)));
    EXPECT_EQ(renderer.messages().back().args, (std::vector<Value>{"f", R"({"i":3999})", 3999}));
    // The first registration of each name stayed.
    EXPECT_EQ(CallPage("r7"), R"({"i":7})");
}

// Registers, in the given frame, functions returning each kind of value.
std::string RegisterKinds(const std::string &frame_tag) {
    return kRecorder + std::string(R"(
      var reg = TaviCefWebInstance.register;
      reg('obj', function (a) { log.push('obj:' + show(a)); return {frame: ')") +
           frame_tag + R"(', got: a}; });
      reg('arr', function (a) { return [a, 2]; });
      reg('num', function () { return 42; });
      reg('str', function () { return 'text'; });
      reg('nul', function () { return null; });
      reg('none', function () {});
      reg('bool', function () { return true; });
      reg('throws', function () { throw new Error('page failure'); });
      reg('fn', function () { return function () {}; });
      reg('badjson', function () { return {toJSON: function () { throw new Error('no'); }}; });
      reg('date', function () { return new Date(0); });
    )";
}

TEST_F(BridgeTest, PageFunctionsAnswerObjectsOnlyAndFromTheSelectedFrame) {
    ASSERT_TRUE(renderer.LoadScript(1, kMain, RegisterKinds("main")));
    ASSERT_TRUE(renderer.CreateFrame(1, kChild, kMain));
    ASSERT_TRUE(renderer.LoadScript(1, kChild, RegisterKinds("child")));
    ASSERT_TRUE(renderer.CreateFrame(1, kWideChild, kMain));
    ASSERT_TRUE(renderer.LoadScript(1, kWideChild, RegisterKinds("wide")));

    struct Case {
        const char *name;
        const char *argument;
        int selector;
        const char *answer;  // nullptr: nothing comes back
    } cases[] = {
        {"obj", R"({"code":"600000"})", -1, R"({"frame":"main","got":{"code":"600000"}})"},
        {"obj", "7", -5, R"({"frame":"main","got":7})"},
        {"obj", "null", static_cast<int>(kChild), R"({"frame":"child","got":null})"},
        {"obj", "not json", -1, R"({"frame":"main"})"},
        {"arr", "\"x\"", -1, R"(["x",2])"},
        {"obj", "1", 77, nullptr},   // no such frame
        {"nope", "1", -1, nullptr},  // not registered
        {"num", "1", -1, nullptr},
        {"str", "1", -1, nullptr},
        {"nul", "1", -1, nullptr},
        {"none", "1", -1, nullptr},
        {"bool", "1", -1, nullptr},
        {"throws", "1", -1, nullptr},
        {"fn", "1", -1, nullptr},
        {"badjson", "1", -1, nullptr},
        {"date", "1", -1, nullptr},  // a date is not an object to the engine
    };
    int answer_id = 1000;
    for (const Case &c : cases) {
        size_t mark = renderer.messages().size();
        renderer.SendProcessMessage(1, "CallJsFunction",
                                    {c.name, c.argument, ++answer_id, c.selector});
        std::vector<ProcessMessage> sent = Since(mark);
        if (!c.answer) {
            EXPECT_TRUE(sent.empty()) << c.name << " in " << c.selector;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.name << " in " << c.selector;
        EXPECT_EQ(sent[0].name, "ExecuteCppCallback");
        EXPECT_EQ(sent[0].args, (std::vector<Value>{c.answer, answer_id}));
    }
    // The frame whose id does not fit the selector was never reached; the
    // child only by its own id.
    EXPECT_EQ(Eval("log.join('|')", kWideChild), "");
    EXPECT_EQ(Eval("log.join('|')", kChild), "obj:null");
    EXPECT_EQ(Eval("log.join('|')"), "obj:{\"code\":\"600000\"}|obj:7|obj:undefined");
}

TEST_F(BridgeTest, ThenablesAreAnsweredWhenTheySettle) {
    // Promises and plain objects with a "then", as the shipped engine's older
    // script engine has them too.
    Eval(R"(
        var settle = {};
        var reg = TaviCefWebInstance.register;
        reg('later', function () {
          return new Promise(function (ok, fail) { settle.later = ok; });
        });
        reg('laterFails', function () {
          return new Promise(function (ok, fail) { settle.laterFails = fail; });
        });
        reg('number', function () { return Promise.resolve(42); });
        reg('once', function () {
          return {then: function (ok, fail) { ok({v: 'first'}); ok({v: 'second'}); fail('x'); }};
        });
        reg('fails', function () {
          return {then: function (ok, fail) { fail('refused'); ok({v: 'late'}); }};
        });
        reg('badThen', function () { return {then: function () { throw new Error('bad then'); }}; });
        reg('quote', function (code) {
          return new Promise(function (ok) {
            TaviCefWebInstance.call('quote', code, function (status, q) { ok({code: code, q: q}); });
          });
        });)");
    struct Step {
        const char *call;    // page function called now, or nullptr
        const char *settle;  // script run afterwards, or nullptr
        std::vector<std::string> sent;
        std::vector<std::string> console;
    } steps[] = {
        {"later", nullptr, {}, {}},
        {nullptr, "settle.later({v: 1})", {R"(ExecuteCppCallback("{\"v\":1}", 1))"}, {}},
        {nullptr, "settle.later({v: 2})", {}, {}},
        {"laterFails", nullptr, {}, {}},
        {nullptr,
         "settle.laterFails(new Error('no quote'))",
         {},
         {"error: Uncaught Error: no quote"}},
        {"number", nullptr, {}, {}},
        {"once", nullptr, {R"(ExecuteCppCallback("{\"v\":\"first\"}", 4))"}, {}},
        {"fails", nullptr, {}, {"error: Uncaught refused"}},
        {"badThen", nullptr, {}, {"error: Uncaught Error: bad then"}},
        // Answered once the page's own native call is answered.
        {"quote", nullptr, {R"(CallCppFunction("quote", "\"600000\"", 0))"}, {}},
        {nullptr, "", {R"(ExecuteCppCallback("{\"code\":\"600000\",\"q\":10.52}", 7))"}, {}},
    };
    int answer_id = 0;
    for (const Step &step : steps) {
        size_t mark = renderer.messages().size();
        size_t console_mark = renderer.console().size();
        const char *name = step.call ? step.call : step.settle;
        if (step.call)
            renderer.SendProcessMessage(1, "CallJsFunction",
                                        {step.call, "\"600000\"", ++answer_id, -1});
        else if (*step.settle)
            Eval(step.settle);
        else
            Answer(0, true, "10.52");
        std::vector<std::string> sent;
        for (const ProcessMessage &m : Since(mark))
            sent.push_back(m.ToString());
        EXPECT_EQ(sent, step.sent) << name;
        EXPECT_EQ(ConsoleSince(console_mark), step.console) << name;
    }
}

// Async functions exist only in this engine's script engine, not in the
// shipped engine's (cef_engine/FIDELITY.md): what this pins holds here only.
TEST_F(BridgeTest, AnAsyncPageFunctionIsAnsweredWhenItSettles) {
    Eval(R"(
        var wake;
        TaviCefWebInstance.register('quote', async function (code) {
          await new Promise(function (ok) { wake = ok; });
          return {code: code, price: 10.52};
        });
        TaviCefWebInstance.register('fails', async function () { throw new Error('closed'); });)");
    size_t console_mark = renderer.console().size();
    EXPECT_EQ(CallPage("fails"), "nothing");
    EXPECT_EQ(ConsoleSince(console_mark),
              std::vector<std::string>{"error: Uncaught Error: closed"});
    EXPECT_EQ(CallPage("quote"), "nothing");
    size_t mark = renderer.messages().size();
    Eval("wake()");
    std::vector<ProcessMessage> sent = Since(mark);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args, (std::vector<Value>{R"({"code":{},"price":10.52})", 5}));
}

TEST_F(BridgeTest, ANameIsRegisteredOncePerFramePage) {
    ASSERT_TRUE(renderer.CreateFrame(1, kChild, kMain));
    const char *first = "TaviCefWebInstance.register('onQuote', function () { return {v: 1}; })";
    const char *second = "TaviCefWebInstance.register('onQuote', function () { return {v: 2}; })";
    EXPECT_EQ(Eval(std::string("typeof ") + first), "undefined");
    // Refused silently: the page cannot tell, the first function stays.
    EXPECT_EQ(Eval(std::string("typeof ") + second), "undefined");
    ASSERT_TRUE(renderer.LoadScript(1, kChild, kRecorder));
    EXPECT_EQ(Eval(second, kChild), "undefined");  // another frame, its own registration

    auto call = [&](int selector) { return CallPage("onQuote", selector); };
    EXPECT_EQ(call(-1), R"({"v":1})");
    EXPECT_EQ(call(static_cast<int>(kChild)), R"({"v":2})");

    // A new page in the child frame: its old function is gone, the name free
    // again; the main frame keeps its own.
    ASSERT_TRUE(renderer.LoadScript(1, kChild, kRecorder));
    EXPECT_EQ(call(static_cast<int>(kChild)), "nothing");
    Eval("TaviCefWebInstance.register('onQuote', function () { return {v: 3}; })", kChild);
    EXPECT_EQ(call(static_cast<int>(kChild)), R"({"v":3})");
    EXPECT_EQ(call(-1), R"({"v":1})");

    // The same after the main page is replaced (its child frames go with it).
    ASSERT_TRUE(renderer.LoadScript(1, kMain, kRecorder));
    EXPECT_EQ(call(-1), "nothing");
    EXPECT_EQ(Eval(std::string("typeof ") + second), "undefined");
    EXPECT_EQ(call(-1), R"({"v":2})");
}

TEST_F(BridgeTest, ThePagesOwnJsonConvertsAndWithoutItNothingRuns) {
    Eval(R"(
        var realJson = JSON;
        TaviCefWebInstance.register('g', function (a) { log.push('g:' + a); return {}; });
        JSON = {parse: function (t) { return 'own ' + t; },
                stringify: function (v) { return 'text'; }};
        TaviCefWebInstance.call('f', function (ok, r) { log.push('f:' + r); });)");
    size_t mark = renderer.messages().size();
    Answer(0, true, "1");
    renderer.SendProcessMessage(1, "CallJsFunction", {"g", "2", 7, -1});
    std::vector<ProcessMessage> sent = Since(mark);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args, (std::vector<Value>{"text", 7}));
    EXPECT_EQ(Eval("log.join('|')"), "f:own 1|g:own 2");

    // Without a callable JSON.parse neither the callback nor the page function runs.
    Eval(
        "JSON = {stringify: realJson.stringify};"
        "TaviCefWebInstance.call('f', function () { log.push('late'); })");
    mark = renderer.messages().size();
    Answer(1, true, "1");
    renderer.SendProcessMessage(1, "CallJsFunction", {"g", "2", 8, -1});
    EXPECT_TRUE(Since(mark).empty());
    EXPECT_EQ(Eval("log.join('|')"), "f:own 1|g:own 2");
}

// Focus steps and what each sends: true, false or nothing.
struct FocusStep {
    const char *node;  // element id, or nullptr to clear the focus
    const char *sent;  // "true", "false" or ""
};

const char kFocusPage[] = R"(
  <input id="field" type="text"><textarea id="area"></textarea>
  <button id="button">Go</button><input id="check" type="checkbox"><p id="text">x</p>)";

class BridgeFocusTest : public BridgeTest {
protected:
    void Run(const std::vector<FocusStep> &steps) {
        ASSERT_TRUE(renderer.LoadHtml(1, kMain, kFocusPage));
        for (const FocusStep &step : steps) {
            size_t mark = renderer.messages().size();
            if (step.node)
                ASSERT_TRUE(renderer.Focus(1, kMain, step.node)) << step.node;
            else
                ASSERT_TRUE(renderer.ClearFocus(1));
            std::string sent;
            for (const ProcessMessage &m : Since(mark)) {
                EXPECT_EQ(m.name, "FocusedNodeChanged");
                sent += (sent.empty() ? "" : ",") + m.args.at(0).ToString();
                EXPECT_EQ(m.args.size(), 1u);
            }
            EXPECT_EQ(sent, step.sent) << (step.node ? step.node : "(clear)");
        }
    }
};

TEST_F(BridgeFocusTest, OnlyChangesOfEditabilityAreReported) {
    Run({{"field", "true"},
         {"area", ""},
         {"field", ""},
         {"button", "false"},
         {"check", ""},
         {"text", ""},
         {"area", "true"},
         {nullptr, "false"},
         {nullptr, ""},
         {"field", "true"}});
}

TEST_F(BridgeFocusTest, ANonEditableNodeFirstInAProcessSendsNothing) {
    Run({{"button", ""}, {nullptr, ""}, {"area", "true"}});
}

TEST_F(BridgeFocusTest, TwoBrowsersOfAProcessShareOneEditabilityFlag) {
    ASSERT_TRUE(renderer.LoadHtml(1, kMain, kFocusPage));
    ASSERT_TRUE(renderer.CreateBrowser(2, 300));
    ASSERT_TRUE(renderer.LoadHtml(2, 300, kFocusPage));
    struct Step {
        int browser;
        const char *node;  // nullptr: clear the focus
        const char *sent;  // "[browser] value", or ""
    } steps[] = {
        {1, "field", "[1] true"}, {2, "area", ""},         {2, "button", "[2] false"},
        {1, "check", ""},         {1, "area", "[1] true"}, {2, nullptr, "[2] false"},
    };
    for (const Step &step : steps) {
        size_t mark = renderer.messages().size();
        if (step.node)
            ASSERT_TRUE(renderer.Focus(step.browser, step.browser == 1 ? kMain : 300, step.node));
        else
            ASSERT_TRUE(renderer.ClearFocus(step.browser));
        std::string sent;
        for (const ProcessMessage &m : Since(mark))
            sent += "[" + std::to_string(m.browser) + "] " + m.args.at(0).ToString();
        EXPECT_EQ(sent, step.sent) << step.browser << " " << (step.node ? step.node : "(clear)");
    }
    // A browser going away does not reset it.
    ASSERT_TRUE(renderer.DestroyBrowser(2));
    size_t mark = renderer.messages().size();
    ASSERT_TRUE(renderer.Focus(1, kMain, "button"));
    EXPECT_TRUE(Since(mark).empty());
}

TEST_F(BridgeTest, OtherMessagesAreIgnored) {
    Eval(
        "TaviCefWebInstance.call('f', rec('call'));"
        "TaviCefWebInstance.register('g', function () { log.push('g'); return {}; })");
    size_t mark = renderer.messages().size();
    size_t console_mark = renderer.console().size();
    // Names that are not the renderer's to handle, or nearly right.
    const std::vector<std::pair<std::string, std::vector<Value>>> others = {
        {"CallCppFunction", {0, true, "1"}},    {"FocusedNodeChanged", {0, true, "1"}},
        {"ExecuteCppCallback", {0, true, "1"}}, {"executeJsCallback", {0, true, "1"}},
        {"ExecuteJsCallback ", {0, true, "1"}}, {"", {0, true, "1"}},
        {"callJsFunction", {"g", "{}", 1, -1}},
    };
    for (const auto &m : others)
        renderer.SendProcessMessage(1, m.first, m.second);
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(Since(mark).empty());
    EXPECT_TRUE(ConsoleSince(console_mark).empty());
}

TEST_F(BridgeTest, MalformedMessagesReachNoPageAndSayWhy) {
    // The page asks for its account (call 0), then a quote (call 1).
    Eval(
        "TaviCefWebInstance.call('getAccount', rec('account'));"
        "TaviCefWebInstance.call('getQuote', rec('quote'));"
        "TaviCefWebInstance.register('g', function (a) { log.push('g:' + show(a)); return {}; })");
    size_t mark = renderer.messages().size();
    size_t console_mark = renderer.console().size();
    const std::string dropped = "warn: TaviCefWebInstance: ";
    struct Case {
        const char *name;
        std::vector<Value> args;
        std::string line;
    } cases[] = {
        // The quote's answer with its id as a double once answered the account.
        {"ExecuteJsCallback",
         {1.0, true, R"({"price":10.52})"},
         "ExecuteJsCallback dropped: argument 0 (call id) is a double, not an int"},
        {"ExecuteJsCallback",
         {},
         "ExecuteJsCallback dropped: 0 arguments, 3 expected (call id, "
         "status, result)"},
        {"ExecuteJsCallback",
         {0, 1, "{}"},
         "ExecuteJsCallback dropped: argument 1 (status) is an int, not a bool"},
        {"ExecuteJsCallback",
         {"0", true, "{}"},
         "ExecuteJsCallback dropped: argument 0 (call id) is a string, not an int"},
        {"ExecuteJsCallback",
         {0, true, Value()},
         "ExecuteJsCallback dropped: argument 2 (result) is null, not a string"},
        {"ExecuteJsCallback",
         {0, true},
         "ExecuteJsCallback dropped: 2 arguments, 3 expected (call id, status, result)"},
        {"CallJsFunction",
         {},
         "CallJsFunction dropped: 0 arguments, 4 expected (function name, argument, answer "
         "id, frame selector)"},
        {"CallJsFunction",
         {5, "{}", 7, -1},
         "CallJsFunction dropped: argument 0 (function name) is an int, not a string"},
        {"CallJsFunction",
         {"g", Value(), 7, -1},
         "CallJsFunction dropped: argument 1 (argument) is null, not a string"},
        {"CallJsFunction",
         {"g", "{}", 7.0, -1},
         "CallJsFunction dropped: argument 2 (answer id) is a double, not an int"},
        {"CallJsFunction",
         {"g", "{}", 7, 2.5},
         "CallJsFunction dropped: argument 3 (frame selector) is a double, not an int"},
        {"CallJsFunction",
         {"g", "{}", 7},
         "CallJsFunction dropped: 3 arguments, 4 expected (function name, argument, answer "
         "id, frame selector)"},
    };
    for (const Case &c : cases) {
        size_t line_mark = renderer.console().size();
        renderer.SendProcessMessage(1, c.name, c.args);
        EXPECT_EQ(ConsoleSince(line_mark), std::vector<std::string>{dropped + c.line})
            << c.name << " " << orvhost::ProcessMessage{1, c.name, c.args}.ToString();
    }
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(Since(mark).empty());
    for (const orvhost::ConsoleLine &line : renderer.console())
        EXPECT_EQ(line.frame, kMain);

    // Both calls still wait, and the real answers reach their own callbacks.
    Answer(1, true, R"({"price":10.52})");
    Answer(0, true, R"({"account":"A1"})");
    // Arguments beyond those a message carries are not read.
    renderer.SendProcessMessage(1, "CallJsFunction", {"g", "5", 9, -1, "extra"});
    std::vector<ProcessMessage> sent = Since(mark);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args, (std::vector<Value>{"{}", 9}));
    EXPECT_EQ(Log(), "quote:true:{\"price\":10.52}|account:true:{\"account\":\"A1\"}|g:5");
    EXPECT_EQ(ConsoleSince(console_mark).size(), std::size(cases));
}

// The renderer may be told of its first browser before its script runtime
// starts: either way one bridge serves the handler and the render callbacks.
class BridgeStartTest : public BridgeTest, public ::testing::WithParamInterface<bool> {
protected:
    RendererProcess::Options Options() override {
        RendererProcess::Options options = BridgeTest::Options();
        options.browser_first = GetParam();
        options.trace_callbacks = true;
        return options;
    }
};

TEST_P(BridgeStartTest, EitherOrderGivesOneWorkingBridge) {
    std::vector<std::string> calls = renderer.TraceCalls();
    auto at = [&](const char *name) { return std::find(calls.begin(), calls.end(), name); };
    ASSERT_NE(at("OnWebKitInitialized"), calls.end());
    EXPECT_EQ(at("OnBrowserCreated") < at("OnWebKitInitialized"), GetParam());

    Eval("TaviCefWebInstance.register('g', function () { return {from: 'page'}; })");
    EXPECT_EQ(SentBy("TaviCefWebInstance.call('f', rec('f'))").args[2], Value(0));
    Answer(0, true, "7");
    EXPECT_EQ(Log(), "f:true:7");
    EXPECT_EQ(CallPage("g"), R"({"from":"page"})");
    // A second browser shares the same bridge: its call takes the next id.
    ASSERT_TRUE(renderer.CreateBrowser(2, 300));
    ASSERT_TRUE(renderer.LoadScript(2, 300, kRecorder));
    EXPECT_EQ(SentBy("TaviCefWebInstance.call('f', rec('f'))", 300, 2).args[2], Value(1));
}

INSTANTIATE_TEST_SUITE_P(Order, BridgeStartTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "BrowserFirst" : "WebKitFirst";
                         });

// orvbrowser's application with a seam for the call id counter (seam_renderer.cpp).
class BridgeCallIdTest : public BridgeTest {
protected:
    RendererProcess::Options Options() override {
        RendererProcess::Options options = BridgeTest::Options();
        options.executable = SEAM_RENDERER_PATH;
        return options;
    }

    void SetNextCallId(int id) { renderer.SendProcessMessage(1, "SetNextCallId", {id}); }
};

TEST_F(BridgeCallIdTest, IdsWrapFromTheLargestToTheSmallestInt) {
    SetNextCallId(2147483646);
    const int expected[] = {2147483646, 2147483647, -2147483647 - 1, -2147483647};
    for (int id : expected)
        EXPECT_EQ(SentBy("TaviCefWebInstance.call('f', rec(" + std::to_string(id) + "))").args[2],
                  Value(id));
    for (int id : expected)
        Answer(id, true, "0");
    EXPECT_EQ(Log(), "2147483646:true:0|2147483647:true:0|-2147483648:true:0|-2147483647:true:0");
}

TEST_F(BridgeCallIdTest, ACallWhoseIdIsStillPendingThrowsAndTheCounterStays) {
    SetNextCallId(5);
    EXPECT_EQ(SentBy("TaviCefWebInstance.call('f', rec('first'))").args[2], Value(5));
    SetNextCallId(5);
    size_t mark = renderer.messages().size();
    // The handler reports the refusal, so the engine throws its text.
    EXPECT_EQ(Throws("TaviCefWebInstance.call('f', rec('refused'))"),
              "Error: Failed to call function f.");
    EXPECT_TRUE(Since(mark).empty());
    // The answer reaches the first callback only; then id 5 is free again.
    Answer(5, true, "1");
    EXPECT_EQ(Log(), "first:true:1");
    EXPECT_EQ(SentBy("TaviCefWebInstance.call('f', rec('again'))").args[2], Value(5));
    Answer(5, true, "2");
    EXPECT_EQ(Log(), "first:true:1|again:true:2");
}

}  // namespace
