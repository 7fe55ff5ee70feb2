// The renderer's decoding of bridge process messages: a real orvbrowser
// renderer (ClientApp on the engine layer, one V8 isolate) runs on a thread of
// this process, and the fuzzer plays its browser process over the engine
// channel. Pages in a main and a child frame register page functions and keep
// calls pending; each input becomes one process message with an arbitrary
// name and argument list (any count, any types, any values, names and ids of
// the live registrations and calls mixed in), sometimes after a new call or a
// reload of the child frame. The renderer must answer only as the protocol
// says and keep serving: a crash, a leak, a hang, an unexpected error event or
// a malformed answer ends the run.

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "browser_subprocess/subprocess_entry.h"
#include "wire/channel.h"

namespace {

using nlohmann::json;

constexpr int kBrowser = 1;
constexpr int64_t kMainFrame = 100;
constexpr int64_t kChildFrame = 200;

[[noreturn]] void fail(const std::string &what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

const char kMainPage[] = R"(
  var log = [];
  function cb(ok, result) {
    log.push(typeof ok + ':' + typeof result);
    if (log.length > 16) log = [];
    // A callback that calls again gets a new id.
    if (ok === true && result && result.again) TaviCefWebInstance.call('again', result, cb);
  }
  TaviCefWebInstance.register('obj', function (arg) { return {echo: arg}; });
  TaviCefWebInstance.register('num', function (arg) { return 42; });
  TaviCefWebInstance.register('str', function (arg) { return 'text'; });
  TaviCefWebInstance.register('nul', function (arg) { return null; });
  TaviCefWebInstance.register('thrower', function (arg) { throw new Error('no'); });
  TaviCefWebInstance.register('cyclic', function (arg) { var o = {}; o.o = o; return o; });
  TaviCefWebInstance.register('caller', function (arg) {
    TaviCefWebInstance.call(arg && arg.name, arg, cb);
    return {called: true};
  });
  for (var i = 0; i < 4; i++) TaviCefWebInstance.call('start', {i: i}, cb);
)";

const char kChildPage[] = R"(
  function cb(ok, result) { return result; }
  TaviCefWebInstance.register('obj', function (arg) { return {child: arg}; });
  TaviCefWebInstance.call('child', cb);
)";

const char *const kNames[] = {"ExecuteJsCallback", "CallJsFunction", "CallCppFunction",
                              "ExecuteCppCallback", "FocusedNodeChanged"};
const char *const kFunctions[] = {"obj",    "num",    "str", "nul",          "thrower",
                                  "cyclic", "caller", "",    "unregistered", "OBJ"};
const char *const kJsonTexts[] = {"{}",
                                  "null",
                                  "[1,2,3]",
                                  "{\"name\":\"x\",\"again\":true}",
                                  "{\"again\":true}",
                                  "\"\\ud800\"",
                                  "1e400",
                                  "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
                                  "",
                                  "{\"name\":\"\\u0000%s%n\"}"};

// The browser process's end of the channel, with a renderer thread behind it.
class Renderer {
public:
    void Start() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            fail("no socket pair");
        fd_ = fds[0];
        renderer_fd_ = fds[1];
        thread_ = std::thread([fd = renderer_fd_] {
            std::string channel =
                std::string("--") + orvwire::kChannelSwitch + "=" + std::to_string(fd);
            std::string program = "orvbrowser", type = "--type=renderer";
            char *argv[] = {program.data(), type.data(), channel.data(), nullptr};
            zarn_cef::RunSubprocess(CefMainArgs(3, argv));
        });
        WaitFor([](const json &event) { return event.value("ev", "") == "ready"; });
        Command({{"op", "create_browser"}, {"browser", kBrowser}, {"frame", kMainFrame}});
        // A page load replaces the frame's children: the child comes after.
        Load(kMainFrame, kMainPage);
        Command({{"op", "create_frame"},
                 {"browser", kBrowser},
                 {"frame", kChildFrame},
                 {"parent", kMainFrame}});
        Load(kChildFrame, kChildPage);
    }

    void Stop() {
        if (!thread_.joinable())
            return;
        Command({{"op", "quit"}, {"code", 0}});
        thread_.join();
        ::close(fd_);
    }

    void Load(int64_t frame, const char *script) {
        Command({{"op", "load"}, {"browser", kBrowser}, {"frame", frame}, {"script", script}});
    }

    void Eval(int64_t frame, const std::string &code) {
        Command({{"op", "eval"}, {"browser", kBrowser}, {"frame", frame}, {"code", code}});
    }

    void Message(const std::string &name, const json &args) {
        Send({{"op", "message"}, {"browser", kBrowser}, {"name", name}, {"args", args}});
    }

    // Returns once everything sent before has been handled.
    void Sync() {
        int64_t req = next_req_++;
        Send({{"op", "ping"}, {"req", req}});
        WaitFor([req](const json &event) {
            return event.value("ev", "") == "pong" && event.value("req", int64_t(-1)) == req;
        });
    }

    // Call ids the pages are waiting on, as seen in their requests.
    std::deque<int> pending_ids;
    // Answers the renderer sent since the last look.
    std::vector<json> answers;

private:
    json Command(json command) {
        int64_t req = next_req_++;
        command["req"] = req;
        Send(command);
        json reply;
        WaitFor([&](const json &event) {
            if (event.value("ev", "") == "done" && event.value("req", int64_t(-1)) == req) {
                reply = event;
                return true;
            }
            return false;
        });
        if (!reply.value("ok", false))
            fail("renderer refused " + command.dump() + ": " + reply.dump());
        return reply;
    }

    void Send(const json &command) {
        std::string text = command.dump(-1, ' ', false, json::error_handler_t::replace);
        if (!orvwire::WriteAll(fd_, orvwire::EncodeFrame(text)))
            fail("the renderer's channel is gone");
    }

    template <typename Done>
    void WaitFor(Done done) {
        for (;;) {
            std::string payload;
            if (orvwire::ReadFrame(fd_, reader_, &payload) != orvwire::ReadResult::kFrame)
                fail("the renderer stopped serving");
            json event = json::parse(payload, nullptr, false);
            if (!event.is_object())
                fail("the renderer sent a frame that is not a JSON object");
            Handle(event);
            if (done(event))
                return;
        }
    }

    void Handle(const json &event) {
        const std::string ev = event.value("ev", "");
        if (ev == "error")
            fail("the renderer reported an error: " + event.dump());
        if (ev != "message")
            return;
        const std::string name = event.value("name", "");
        const json &args = event["args"];
        if (name == "CallCppFunction") {
            if (args.size() != 3 || args[2].value("t", "") != "int")
                fail("malformed CallCppFunction: " + event.dump());
            pending_ids.push_back(args[2]["v"].get<int>());
            if (pending_ids.size() > 32)
                pending_ids.pop_front();
        } else if (name == "ExecuteCppCallback") {
            if (args.size() != 2 || args[0].value("t", "") != "string" ||
                args[1].value("t", "") != "int")
                fail("malformed ExecuteCppCallback: " + event.dump());
            answers.push_back(args);
        } else {
            fail("unexpected message from the renderer: " + event.dump());
        }
    }

    int fd_ = -1;
    int renderer_fd_ = -1;
    std::thread thread_;
    orvwire::FrameReader reader_;
    int64_t next_req_ = 1;
};

Renderer *renderer = nullptr;

std::string someString(FuzzedDataProvider &in, const char *const *choices, size_t count) {
    if (in.ConsumeBool())
        return choices[in.ConsumeIntegralInRange<size_t>(0, count - 1)];
    return in.ConsumeRandomLengthString(256);
}

int someInt(FuzzedDataProvider &in) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0:
            if (!renderer->pending_ids.empty())
                return renderer->pending_ids[in.ConsumeIntegralInRange<size_t>(
                    0, renderer->pending_ids.size() - 1)];
            return 0;
        case 1:
            return static_cast<int>(kChildFrame);
        case 2:
            return in.ConsumeIntegralInRange(-3, 3);
        case 3:
            return in.ConsumeBool() ? INT_MIN : INT_MAX;
        default:
            return in.ConsumeIntegral<int>();
    }
}

json someArgument(FuzzedDataProvider &in) {
    switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0:
            return {{"t", "int"}, {"v", someInt(in)}};
        case 1:
            return {{"t", "bool"}, {"v", in.ConsumeBool()}};
        case 2:
            return {{"t", "string"},
                    {"v", someString(in, kFunctions, sizeof kFunctions / sizeof *kFunctions)}};
        case 3:
            return {{"t", "string"},
                    {"v", someString(in, kJsonTexts, sizeof kJsonTexts / sizeof *kJsonTexts)}};
        case 4:
            return {{"t", "double"}, {"v", in.ConsumeFloatingPoint<double>()}};
        default:
            return {{"t", "null"}};
    }
}

void stopRenderer() {
    if (renderer) {
        renderer->Stop();
        delete renderer;
        renderer = nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    renderer = new Renderer();
    renderer->Start();
    std::atexit(stopRenderer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0:  // one more call waiting in the main page
            renderer->Eval(kMainFrame, "TaviCefWebInstance.call('more', {}, cb)");
            break;
        case 1:  // a new page in the child frame: its calls and functions go
            renderer->Load(kChildFrame, kChildPage);
            break;
        default:
            break;
    }
    const std::string name = in.ConsumeBool() ? kNames[in.ConsumeIntegralInRange<size_t>(0, 4)]
                                              : in.ConsumeRandomLengthString(64);
    json args = json::array();
    const int count = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; ++i)
        args.push_back(someArgument(in));

    renderer->answers.clear();
    renderer->Message(name, args);
    renderer->Sync();

    // Only a call of a page function may be answered, once, with the JSON text
    // of an object and the answer id read as the typed getter reads it: the
    // int at its place, 0 when that is missing or of another type.
    if (!renderer->answers.empty()) {
        if (name != "CallJsFunction" || renderer->answers.size() != 1)
            fail("an answer nobody asked for: " + json(renderer->answers).dump() + " to " + name +
                 " " + args.dump());
        const json expected_id =
            args.size() > 2 && args[2].value("t", "") == "int" ? args[2]["v"] : json(0);
        const json &answer = renderer->answers[0];
        if (answer[1]["v"] != expected_id)
            fail("an answer with another id: " + answer.dump() + " to " + args.dump());
        const json result = json::parse(answer[0]["v"].get<std::string>(), nullptr, false);
        if (!result.is_object())
            fail("an answer that is not an object's JSON text: " + answer.dump());
    }
    return 0;
}
