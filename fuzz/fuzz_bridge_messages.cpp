// The renderer's handling of bridge process messages. orvbrowser's
// application object runs on the engine layer in this thread
// (orvcef/in_process_renderer.h): one V8 isolate and one set of pages kept for
// the whole run, and the fuzzer plays the browser process, handing the
// renderer the engine's own commands one at a time.
//
// Two browsers hold four pages (a main frame, a child frame, a child frame
// whose id does not fit in 32 bits, and a second browser's main frame). Each
// page registers the same page functions and keeps two native calls pending;
// every callback and page function tells the console when it runs. An input
// is a short sequence of steps: a process message with any name and any
// argument list (typed values, ids of the pending calls and frames mixed
// in), a new call from a page, or a new page in the child frame; its first
// byte moves the call id counter (to the end of its range, or onto an id that
// is pending). A model of the pending calls follows every step and checks the
// renderer against the protocol: which callback or page function runs (once,
// in its own frame), which calls are sent (ids one apart, never one that is
// pending; a call onto a pending id throws), which answers are sent (only for
// a page function that returned an object or a promise fulfilled with one,
// with the request's id), and which messages are dropped for their arguments
// (none reaches a page; the main page of the browser says so on its
// console), and the count of calls dropped with a page that goes away. After
// the input the model resets the bridge
// to where it started (answering the new calls, making the answered ones
// again under their old ids, the page's JSON.parse back where a page function
// took it away), so that every input starts from the same state. A new page
// costs far more than a message (a script context), so inputs ask for one
// rarely.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "browser_subprocess/bridge/cef_js_bridge.h"
#include "browser_subprocess/client_app.h"
#include "orvcef/in_process_renderer.h"

namespace {

using nlohmann::json;

// JSON text of a value; invalid UTF-8 from the input is shown replaced.
std::string Show(const json &value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// What the fuzzer sent last, shown when a check fails.
json g_step;

[[noreturn]] void fail(const std::string &what) {
    std::fprintf(stderr, "fuzz check failed: %s\n  after: %s\n", what.c_str(),
                 Show(g_step).c_str());
    std::abort();
}

void check(bool condition, const char *what) {
    if (!condition)
        fail(what);
}

// orvbrowser's application; the fuzzer may move the bridge's id counter.
class FuzzApp : public zarn_cef::ClientApp {
public:
    void SetNextCallId(int id) { bridge()->SetNextCallId(id); }
};

// The pages. `where` names the page; it begins every tag.
const char kPage[] = R"(
  function rec(tag) {
    return function (ok, result) {
      console.log('cb ' + tag + ' ' + typeof ok + ' ' + ok);
      if (ok === true && result && result.again)
        TaviCefWebInstance.call('again', {tag: tag + '+'}, rec(tag + '+'));
    };
  }
  function fn(name, body) {
    TaviCefWebInstance.register(name, function (arg) {
      console.log('fn ' + name);
      return body(arg);
    });
  }
  fn('obj', function (arg) { return {echo: arg}; });
  fn('arr', function () { return [1, 'two']; });
  fn('num', function () { return 42; });
  fn('str', function () { return 'text'; });
  fn('nul', function () { return null; });
  fn('date', function () { return new Date(0); });
  fn('fun', function () { return function () {}; });
  fn('thrower', function () { throw new Error('no'); });
  fn('cyclic', function () { var o = {}; o.o = o; return o; });
  fn('promise', function (arg) { return Promise.resolve({settled: arg}); });
  fn('rejects', function () { return Promise.reject(new Error('no')); });
  fn('caller', function (arg) {
    TaviCefWebInstance.call(String(arg && arg.name), {tag: where + 'k'}, rec(where + 'k'));
    return {called: true};
  });
  if (where === 'c') {
    var parse = JSON.parse;
    fn('tamper', function () { JSON.parse = 1; return {}; });
    function untamper() { JSON.parse = parse; }
  }
  TaviCefWebInstance.call('start', {tag: where + '0'}, rec(where + '0'));
  TaviCefWebInstance.call('start', {tag: where + '1'}, rec(where + '1'));
)";

struct Page {
    char label;
    int browser;
    int64_t frame;
    int64_t parent;  // 0: the browser's main frame
};

constexpr int64_t kWide = (int64_t{1} << 32) + 300;
// In loading order; the child frame's page is the one reloaded and tampered with.
const Page kPages[] = {
    {'m', 1, 100, 0},
    {'c', 1, 200, 100},
    {'w', 1, kWide, 100},
    {'n', 2, 400, 0},
};
constexpr size_t kChild = 1;

const Page *PageOf(char label) {
    for (const Page &page : kPages) {
        if (page.label == label)
            return &page;
    }
    return nullptr;
}

const Page *PageAt(int browser, int64_t frame) {
    for (const Page &page : kPages) {
        if (page.browser == browser && page.frame == frame)
            return &page;
    }
    return nullptr;
}

const Page *MainPageOf(int browser) {
    for (const Page &page : kPages) {
        if (page.browser == browser && page.parent == 0)
            return &page;
    }
    return nullptr;
}

const char *const kMessageNames[] = {"ExecuteJsCallback", "CallJsFunction", "CallCppFunction",
                                     "ExecuteCppCallback", "FocusedNodeChanged"};
const char *const kFunctions[] = {"obj",          "arr",     "num",    "str",     "nul",    "date",
                                  "fun",          "thrower", "cyclic", "caller",  "tamper", "",
                                  "unregistered", "OBJ",     "obj ",   "promise", "rejects"};
const char *const kJsonTexts[] = {
    "{}",
    "null",
    "[1,2,3]",
    "true",
    "{\"again\":true}",
    "{\"name\":\"x\"}",
    "{\"again\":true,\"name\":\"caller\"}",
    "{\"again\":1,\"echo\":[{},[]]}",
    "\"\\ud800\"",
    "1e400",
    "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
    "",
    "not json",
    "{\"name\":\"\\u0000%s%n\"}",
    "{\"__proto__\":{\"again\":true}}",
};
template <typename T, size_t N>
constexpr size_t CountOf(T (&)[N]) {
    return N;
}

const std::vector<std::string> kFunctionNames = {"obj",    "arr",    "num",     "str",
                                                 "nul",    "date",   "fun",     "thrower",
                                                 "cyclic", "caller", "promise", "rejects"};

// The input, read front to back; past its end every byte reads as 0.
class Input {
public:
    Input(const uint8_t *data, size_t size) : at_(data), end_(data + size) {}
    bool empty() const { return at_ == end_; }
    uint8_t Byte() { return at_ < end_ ? *at_++ : 0; }
    uint32_t Word() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(Byte()) << (8 * i);
        return value;
    }
    double Double() {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= uint64_t(Byte()) << (8 * i);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Bytes up to a zero byte or the end, at most 256.
    std::string Text() {
        std::string text;
        while (at_ < end_ && *at_ != 0 && text.size() < 256)
            text += char(*at_++);
        Byte();
        return text;
    }

private:
    const uint8_t *at_;
    const uint8_t *end_;
};

// A native call waiting for its answer, as the model knows it.
struct Call {
    std::string tag;  // its first letter names the page that made it
    char label() const { return tag.empty() ? '?' : tag[0]; }
};

// What the renderer did while handling one step; it points into the events,
// which last until the next step.
struct Observed {
    std::vector<const json *> calls;    // "CallCppFunction" arguments
    std::vector<const json *> answers;  // "ExecuteCppCallback" arguments
    std::vector<std::pair<const Page *, std::string>> logs;
    // The bridge's own console lines ("TaviCefWebInstance: ...").
    std::vector<std::pair<const Page *, std::string>> notes;
    int errors = 0;                  // uncaught errors reported by pages
    std::vector<const json *> done;  // command replies
};

class Harness {
public:
    void Start();
    void Run(Input &in);

private:
    // Handles a host command and sorts what the renderer sent.
    Observed Handle(json command);
    json Command(const json &command);
    // Loads the page; |dropped| calls of the page it replaces were waiting.
    void Load(const Page &page, size_t dropped = 0);
    // Checks and records the calls a step sent; |expected_label| is the page
    // expected to make them, |max| how many at most.
    void TakeCalls(const Observed &seen, char expected_label, size_t max);
    // Whether the next call would be refused (its id still pending).
    bool NextIsRefused() const { return pending_.count(next_id_) != 0; }

    void Message(Input &in, int browser);
    void ExpectNothing(const Observed &seen);
    void DeliverAnswer(int browser, int id, bool flag, const json &args);
    void CallPageFunction(int browser, const std::string &name, int answer_id, int selector,
                          const json &args);
    void CallFromPage(const Page &page, const std::string &tag);
    void ReloadChild();
    void Reset();

    json SomeArgument(Input &in);
    int SomeInt(Input &in);

    CefRefPtr<FuzzApp> app_;
    std::unique_ptr<orvcef::InProcessRenderer> renderer_;
    std::vector<json> events_;
    int64_t next_req_ = 1;

    std::map<int, Call> pending_;
    int next_id_ = 0;
    bool child_tampered_ = false;
    std::map<int, Call> base_pending_;
    int base_next_id_ = 0;
};

Observed Harness::Handle(json command) {
    g_step = std::move(command);
    events_.clear();
    renderer_->Handle(g_step);
    Observed seen;
    for (const json &event : events_) {
        const std::string ev = event.value("ev", "");
        if (ev == "done") {
            seen.done.push_back(&event);
        } else if (ev == "console") {
            const std::string level = event.value("level", "");
            const std::string text = event.value("text", "");
            const Page *page = PageAt(event.value("browser", 0), event.value("frame", int64_t(0)));
            if (!page)
                fail("console output without its page: " + Show(event));
            if (level == "error") {
                // The page's errors: a page function, a promise or a JSON text
                // that threw.
                if (text.rfind("Uncaught ", 0) != 0)
                    fail("an unexpected console error: " + text);
                ++seen.errors;
            } else if (text.rfind("TaviCefWebInstance: ", 0) == 0) {
                if (level != "warn")
                    fail("a bridge note not at warning level: " + text);
                seen.notes.emplace_back(page, text);
            } else {
                seen.logs.emplace_back(page, text);
            }
        } else if (ev == "message") {
            const std::string name = event.value("name", "");
            const json &args = event.at("args");
            if (name == "CallCppFunction") {
                check(args.size() == 3 && args[0].value("t", "") == "string" &&
                          args[1].value("t", "") == "string" && args[2].value("t", "") == "int",
                      "a malformed CallCppFunction");
                seen.calls.push_back(&args);
            } else if (name == "ExecuteCppCallback") {
                check(args.size() == 2 && args[0].value("t", "") == "string" &&
                          args[1].value("t", "") == "int",
                      "a malformed ExecuteCppCallback");
                seen.answers.push_back(&args);
            } else {
                fail("an unexpected message from the renderer: " + Show(event));
            }
        } else {
            fail("an unexpected event from the renderer: " + Show(event));
        }
    }
    return seen;
}

json Harness::Command(const json &command) {
    json request = command;
    request["req"] = next_req_++;
    Observed seen = Handle(std::move(request));
    check(seen.done.size() == 1 && seen.done[0]->value("ok", false),
          "the renderer refused a command");
    return *seen.done[0];
}

void Harness::TakeCalls(const Observed &seen, char expected_label, size_t max) {
    check(seen.calls.size() <= max, "more calls than the page made");
    for (const json *call_args : seen.calls) {
        const json &args = *call_args;
        const int id = args[2]["v"].get<int>();
        if (id != next_id_)
            fail("call id " + std::to_string(id) + " out of sequence, " + std::to_string(next_id_) +
                 " expected");
        check(pending_.count(id) == 0, "a call took an id that is pending");
        const json argument = json::parse(args[1]["v"].get<std::string>(), nullptr, false);
        check(argument.is_object() && argument.contains("tag") && argument["tag"].is_string() &&
                  !argument["tag"].get<std::string>().empty(),
              "a call without its page's argument");
        Call call{argument["tag"].get<std::string>()};
        check(call.label() == expected_label, "a call from another page");
        pending_[id] = call;
        next_id_ = id == INT_MAX ? INT_MIN : id + 1;
    }
}

void Harness::Load(const Page &page, size_t dropped) {
    std::string script = "var where = '";
    script += page.label;
    script += "';\n";
    script += kPage;
    Observed seen = Handle({{"op", "load"},
                            {"req", next_req_++},
                            {"browser", page.browser},
                            {"frame", page.frame},
                            {"script", script}});
    check(seen.done.size() == 1 && seen.done[0]->value("ok", false), "a page did not load");
    check(seen.logs.empty() && seen.answers.empty(), "a page load did more than calls");
    // The page it replaces counts the calls it still waited for.
    if (dropped == 0) {
        check(seen.notes.empty(), "a note for a page that waited for nothing");
    } else {
        const std::string count = std::to_string(dropped) + (dropped == 1 ? " call " : " calls ");
        check(seen.notes.size() == 1 && seen.notes[0].first == &page &&
                  seen.notes[0].second == "TaviCefWebInstance: " + count +
                                              "still waiting for an answer dropped as the page "
                                              "goes away",
              "the calls dropped with a page were not counted on its console");
    }
    // Its two calls; one onto a pending id throws, which ends the page's
    // script (a refused call does not move the counter on).
    size_t expected = 0;
    for (int id = next_id_; expected < 2 && pending_.count(id) == 0;
         id = id == INT_MAX ? INT_MIN : id + 1)
        ++expected;
    check(seen.calls.size() == expected, "a new page made other calls than its own");
    TakeCalls(seen, page.label, 2);
}

void Harness::Start() {
    app_ = new FuzzApp();
    renderer_ = std::make_unique<orvcef::InProcessRenderer>(
        app_.get(), [this](const json &event) { events_.push_back(event); });
    for (const Page &page : kPages) {
        if (page.parent == 0) {
            Command({{"op", "create_browser"}, {"browser", page.browser}, {"frame", page.frame}});
        } else {
            Command({{"op", "create_frame"},
                     {"browser", page.browser},
                     {"frame", page.frame},
                     {"parent", page.parent}});
        }
        Load(page);
    }
    base_pending_ = pending_;
    base_next_id_ = next_id_;
}

int Harness::SomeInt(Input &in) {
    switch (in.Byte() % 6) {
        case 0: {  // an id that is pending
            if (pending_.empty())
                return 0;
            auto it = pending_.begin();
            std::advance(it, in.Byte() % pending_.size());
            return it->first;
        }
        case 1: {  // a frame id, or one that only its low 32 bits match
            static const int kFrames[] = {100, 200, 300, 400, -1, int(kWide & 0xffffffff)};
            return kFrames[in.Byte() % CountOf(kFrames)];
        }
        case 2:
            return int(in.Byte()) - 128;
        case 3:
            return in.Byte() & 1 ? INT_MIN : INT_MAX;
        case 4:
            return int(in.Word());
        default:
            return next_id_;
    }
}

json Harness::SomeArgument(Input &in) {
    switch (in.Byte() % 6) {
        case 0:
            return {{"t", "int"}, {"v", SomeInt(in)}};
        case 1:
            return {{"t", "bool"}, {"v", (in.Byte() & 1) != 0}};
        case 2: {
            const uint8_t choice = in.Byte();
            return {{"t", "string"},
                    {"v", choice < 0x80 ? std::string(kFunctions[choice % CountOf(kFunctions)])
                                        : in.Text()}};
        }
        case 3: {
            const uint8_t choice = in.Byte();
            return {{"t", "string"},
                    {"v", choice < 0x80 ? std::string(kJsonTexts[choice % CountOf(kJsonTexts)])
                                        : in.Text()}};
        }
        case 4:
            return {{"t", "double"}, {"v", in.Double()}};
        default:
            return {{"t", "null"}};
    }
}

// The typed getters of a list value: a missing entry or one of another type
// reads as the type's empty value.
int IntAt(const json &args, size_t i) {
    return i < args.size() && args[i]["t"] == "int" ? args[i]["v"].get<int>() : 0;
}
bool BoolAt(const json &args, size_t i) {
    return i < args.size() && args[i]["t"] == "bool" ? args[i]["v"].get<bool>() : false;
}
std::string StringAt(const json &args, size_t i) {
    return i < args.size() && args[i]["t"] == "string" ? args[i]["v"].get<std::string>()
                                                       : std::string();
}

void Harness::ExpectNothing(const Observed &seen) {
    check(seen.calls.empty() && seen.answers.empty() && seen.logs.empty() && seen.errors == 0 &&
              seen.notes.empty(),
          "the renderer acted on a message it must ignore");
}

// Whether a message's arguments begin with the given types; the renderer
// drops a bridge message whose arguments do not.
bool Typed(const json &args, std::initializer_list<const char *> types) {
    if (args.size() < types.size())
        return false;
    size_t i = 0;
    for (const char *type : types) {
        if (args[i++]["t"] != type)
            return false;
    }
    return true;
}

// A message dropped for its arguments reaches no page; the main page of the
// receiving browser says so on its console.
void ExpectDropped(const Observed &seen, int browser, const std::string &name) {
    check(seen.calls.empty() && seen.answers.empty() && seen.logs.empty() && seen.errors == 0,
          "the renderer acted on a malformed message");
    check(seen.notes.size() == 1 && seen.notes[0].first == MainPageOf(browser) &&
              seen.notes[0].second.rfind("TaviCefWebInstance: " + name + " dropped: ", 0) == 0,
          "a malformed message was not reported on the browser's main page");
}

void Harness::DeliverAnswer(int browser, int id, bool flag, const json &args) {
    const bool was_pending = pending_.count(id) != 0;
    const Call call = was_pending ? pending_[id] : Call{};
    const bool refused = NextIsRefused();
    Observed seen = Handle(
        {{"op", "message"}, {"browser", browser}, {"name", "ExecuteJsCallback"}, {"args", args}});
    if (!Typed(args, {"int", "bool", "string"})) {
        ExpectDropped(seen, browser, "ExecuteJsCallback");
        return;
    }
    if (!was_pending) {
        ExpectNothing(seen);
        return;
    }
    pending_.erase(id);
    check(seen.answers.empty(), "an answer to a callback's run");
    const Page *page = PageOf(call.label());
    if (page == PageOf('c') && child_tampered_) {
        // Without the page's JSON.parse nothing can be delivered.
        ExpectNothing(seen);
        return;
    }
    check(seen.logs.size() == 1 && seen.logs[0].first == page &&
              seen.logs[0].second == "cb " + call.tag + " boolean " + (flag ? "true" : "false"),
          "not exactly its own callback ran for an answer");
    check(seen.notes.empty(), "a note for an answer");
    // A callback given {"again": ...} calls again, when its id is free (onto
    // a pending one the call throws, an uncaught error of the callback).
    if (!flag || refused)
        check(seen.calls.empty(), "a call that could not be made");
    TakeCalls(seen, call.label(), 1);
    if (!seen.calls.empty()) {
        check((*seen.calls[0])[0]["v"] == "again" &&
                  pending_[next_id_ == INT_MIN ? INT_MAX : next_id_ - 1].tag == call.tag + "+",
              "a callback's call is not its own");
    }
}

void Harness::CallPageFunction(int browser, const std::string &name, int answer_id, int selector,
                               const json &args) {
    // The frame: a negative selector is the main frame, any other a frame id
    // (a 32-bit one: the wide frame cannot be named).
    const Page *page = selector < 0 ? MainPageOf(browser) : PageAt(browser, selector);
    const bool registered = page && (std::find(kFunctionNames.begin(), kFunctionNames.end(),
                                               name) != kFunctionNames.end() ||
                                     (name == "tamper" && page->label == 'c'));
    const bool runs = registered && !(page->label == 'c' && child_tampered_);
    const bool refused = NextIsRefused();
    Observed seen = Handle(
        {{"op", "message"}, {"browser", browser}, {"name", "CallJsFunction"}, {"args", args}});
    if (!Typed(args, {"string", "string", "int", "int"})) {
        ExpectDropped(seen, browser, "CallJsFunction");
        return;
    }
    if (!runs) {
        ExpectNothing(seen);
        return;
    }
    check(
        seen.logs.size() == 1 && seen.logs[0].first == page && seen.logs[0].second == "fn " + name,
        "not exactly the page function ran");

    check(seen.notes.empty(), "a note for a page function's run");
    // What it returns, and whether that is answered.
    std::string expected_answer;  // empty: no answer
    int expected_errors = 0;      // at least
    if (name == "obj") {
        expected_answer = "object";
    } else if (name == "promise") {
        expected_answer = "promise";  // fulfilled at once, answered before the step ends
    } else if (name == "rejects") {
        expected_errors = 1;  // "Uncaught Error: no"
    } else if (name == "thrower" || name == "cyclic") {
        expected_errors = 1;
    } else if (name == "arr") {
        expected_answer = "[1,\"two\"]";
    } else if (name == "caller") {
        // Its call onto a pending id throws, and the page function with it.
        if (refused)
            expected_errors = 1;
        else
            expected_answer = "{\"called\":true}";
    } else if (name == "tamper") {
        expected_answer = "{}";
        child_tampered_ = true;
    }
    TakeCalls(seen, page->label, name == "caller" && !refused ? 1 : 0);
    if (name == "caller" && !refused)
        check(seen.calls.size() == 1, "the page function's call was not sent");
    // (An argument text that is not JSON adds the parse's own error.)
    check(seen.errors >= expected_errors, "a page function's error went unreported");
    if (expected_answer.empty()) {
        check(seen.answers.empty(), "an answer for a result that is not an object");
        return;
    }
    check(seen.answers.size() == 1, "no single answer for an object");
    const json &answer = *seen.answers[0];
    if (answer[1]["v"] != answer_id)
        fail("an answer with another id: " + Show(answer));
    const std::string result = answer[0]["v"].get<std::string>();
    if (expected_answer == "object") {
        // {echo: arg} as the page's JSON.stringify writes it; read as text,
        // since it may escape lone surrogates, which the JSON library here
        // refuses.
        check(result == "{}" || (result.rfind("{\"echo\":", 0) == 0 && result.back() == '}'),
              "an answer that is not the page's object");
    } else if (expected_answer == "promise") {
        check(result == "{}" || (result.rfind("{\"settled\":", 0) == 0 && result.back() == '}'),
              "an answer that is not the page's promised object");
    } else {
        check(result == expected_answer, "an answer other than the page's");
    }
}

void Harness::Message(Input &in, int browser) {
    const uint8_t choice = in.Byte();
    const std::string name =
        choice < 0x80 ? kMessageNames[choice % CountOf(kMessageNames)] : in.Text();
    json args = json::array();
    const int count = in.Byte() % 7;
    for (int i = 0; i < count; ++i)
        args.push_back(SomeArgument(in));
    if (name == "ExecuteJsCallback") {
        DeliverAnswer(browser, IntAt(args, 0), BoolAt(args, 1), args);
    } else if (name == "CallJsFunction") {
        CallPageFunction(browser, StringAt(args, 0), IntAt(args, 2), IntAt(args, 3), args);
    } else {
        Observed seen =
            Handle({{"op", "message"}, {"browser", browser}, {"name", name}, {"args", args}});
        ExpectNothing(seen);
    }
}

void Harness::CallFromPage(const Page &page, const std::string &tag) {
    const bool refused = NextIsRefused();
    const std::string code =
        "TaviCefWebInstance.call('more', {tag: '" + tag + "'}, rec('" + tag + "'))";
    json request = {{"op", "eval"},
                    {"req", next_req_++},
                    {"browser", page.browser},
                    {"frame", page.frame},
                    {"code", code}};
    Observed seen = Handle(std::move(request));
    check(seen.done.size() == 1 && seen.done[0]->value("ok", false), "an eval failed");
    // A call onto a pending id throws the handler's text; any other is sent.
    if (refused)
        check(seen.done[0]->value("exception", "") == "Error: Failed to call function more.",
              "a page's call onto a pending id did not throw");
    else
        check(!seen.done[0]->contains("exception"), "a page's call threw");
    check(seen.calls.size() == (refused ? 0u : 1u), "a page's call was not sent once");
    TakeCalls(seen, page.label, 1);
}

void Harness::ReloadChild() {
    const Page &child = kPages[kChild];
    // Its context goes, and with it the calls it made.
    size_t dropped = 0;
    for (auto it = pending_.begin(); it != pending_.end();) {
        const bool own = it->second.label() == child.label;
        dropped += own;
        it = own ? pending_.erase(it) : std::next(it);
    }
    child_tampered_ = false;
    Load(child, dropped);
}

void Harness::Reset() {
    // The calls this input made are answered (a callback given false calls
    // no more).
    std::vector<int> extra;
    for (const auto &[id, call] : pending_) {
        if (base_pending_.count(id) == 0 || base_pending_[id].tag != call.tag)
            extra.push_back(id);
    }
    for (int id : extra) {
        DeliverAnswer(1, id, false,
                      json::array({{{"t", "int"}, {"v", id}},
                                   {{"t", "bool"}, {"v", false}},
                                   {{"t", "string"}, {"v", "null"}}}));
    }
    // The child's JSON.parse back in its place.
    if (child_tampered_) {
        const Page &child = kPages[kChild];
        json done = Command({{"op", "eval"},
                             {"browser", child.browser},
                             {"frame", child.frame},
                             {"code", "untamper()"}});
        check(!done.contains("exception"), "the child's JSON.parse could not be put back");
        child_tampered_ = false;
    }
    // The base calls answered during the input are made again under their ids.
    for (const auto &[id, call] : base_pending_) {
        if (pending_.count(id))
            continue;
        app_->SetNextCallId(id);
        next_id_ = id;
        const Page &page = *PageOf(call.label());
        json request = {{"op", "eval"},
                        {"req", next_req_++},
                        {"browser", page.browser},
                        {"frame", page.frame},
                        {"code", "TaviCefWebInstance.call('start', {tag: '" + call.tag +
                                     "'}, rec('" + call.tag + "'))"}};
        Observed seen = Handle(std::move(request));
        check(seen.calls.size() == 1, "a call could not be made again");
        TakeCalls(seen, page.label, 1);
    }
    app_->SetNextCallId(base_next_id_);
    next_id_ = base_next_id_;
    check(pending_.size() == base_pending_.size(), "the reset left other calls pending");
    for (const auto &[id, call] : base_pending_)
        check(pending_.count(id) && pending_[id].tag == call.tag, "the reset missed a call");
}

void Harness::Run(Input &in) {
    // Where the call ids go on: as they are, near the end of their range, or
    // onto ids that are pending (3 and 7 are).
    static const int kStarts[] = {INT_MAX, INT_MAX - 1, INT_MIN, -1, 3, 7};
    const uint8_t start = in.Byte() % 8;
    if (start < CountOf(kStarts)) {
        next_id_ = kStarts[start];
        app_->SetNextCallId(next_id_);
    }
    for (int step = 0; step < 8 && !in.empty(); ++step) {
        const uint8_t op = in.Byte();
        switch (op) {
            case 0xfc:
            case 0xfd: {
                const Page &page = kPages[in.Byte() % CountOf(kPages)];
                CallFromPage(page, std::string(1, page.label) + "e");
                break;
            }
            case 0xfe:
                ReloadChild();
                break;
            case 0xf0:
            case 0xf1:
            case 0xf2:
            case 0xf3:
                Message(in, 2);
                break;
            default:
                Message(in, 1);
                break;
        }
    }
    Reset();
}

Harness *harness = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    harness = new Harness();
    harness->Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    harness->Run(in);
    return 0;
}
