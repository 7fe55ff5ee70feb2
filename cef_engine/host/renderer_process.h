// The host's side of one renderer: starts the sub-process executable with the
// engine's command line and an inherited channel, drives its browsers, frames
// and pages, and collects what it sends back (process messages, console
// output, callback traces). Single-threaded: events are read whenever the
// host waits, and the message handler runs then.
#ifndef ORVHOST_RENDERER_PROCESS_H_
#define ORVHOST_RENDERER_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/value.h"
#include "wire/channel.h"

namespace orvhost {

using Milliseconds = std::chrono::milliseconds;

struct ConsoleLine {
    int browser = 0;
    int64_t frame = 0;
    std::string level;
    std::string text;
};

struct EvalResult {
    bool ok = false;    // the renderer ran the code (it may still have thrown)
    std::string error;  // why it could not run
    bool threw = false;
    std::string exception;  // "Error: text" when it threw
    std::string type;       // typeof the result, "null" for null
    std::string value;      // String(result); objects as JSON text
};

class RendererProcess {
public:
    struct Options {
        std::string executable;
        // "renderer" normally; another type starts another kind of sub-process,
        // an empty one starts the program without a type.
        std::string process_type = "renderer";
        std::vector<std::string> extra_args;
        // Prepended to LD_LIBRARY_PATH so the engine library is found.
        std::string library_dir;
        // Ask the engine to report every application callback.
        bool trace_callbacks = false;
        // Ask the renderer for OnBrowserCreated before OnWebKitInitialized.
        bool browser_first = false;
        // How long a command waits for the renderer's answer before it gives
        // up. Generous: a loaded machine or a sanitizer build is many times
        // slower, and only a renderer that stopped answering should reach it.
        Milliseconds timeout{60000};
    };

    RendererProcess() = default;
    ~RendererProcess();
    RendererProcess(const RendererProcess &) = delete;
    RendererProcess &operator=(const RendererProcess &) = delete;

    // Starts the process; for a renderer also waits until it is ready.
    bool Start(const Options &options);
    const std::string &error() const { return error_; }
    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && !exit_status_; }

    // Browsers, frames and pages. Each waits for the renderer's answer. A
    // frame id serves once per renderer process: a browser or frame created
    // with an id that any of its frames has had is refused.
    bool CreateBrowser(int browser, int64_t main_frame);
    bool DestroyBrowser(int browser);
    bool CreateFrame(int browser, int64_t frame, int64_t parent, const std::string &name = "");
    bool RemoveFrame(int browser, int64_t frame);
    // A page made of one script, or a small HTML document whose inline scripts
    // run and whose elements can take focus by id. As in a browser, the new
    // page replaces the old one with its child frames: their contexts and then
    // the frame's own are released before the new context is created.
    bool LoadScript(int browser, int64_t frame, const std::string &script,
                    const std::string &url = "about:script");
    bool LoadHtml(int browser, int64_t frame, const std::string &html,
                  const std::string &url = "about:page");
    EvalResult Eval(int browser, int64_t frame, const std::string &code);
    bool Focus(int browser, int64_t frame, const std::string &element_id);
    // Focus leaves every node; |frame| may be given for the callback.
    bool ClearFocus(int browser, std::optional<int64_t> frame = std::nullopt);

    // Sends a process message without waiting, as the browser process does.
    // A message larger than the engine carries (orvwire::kMaxMessageSize) is
    // not sent: false, with error() saying why; the channel goes on.
    bool SendProcessMessage(int browser, const std::string &name, const std::vector<Value> &args);
    // Round trip over the channel; true when the renderer answered. Everything
    // sent before has then been handled.
    bool Ping();
    // Sends a command of the channel protocol as it is and waits for the
    // renderer's answer, which has "ok" and maybe "error".
    nlohmann::json Command(nlohmann::json command);

    // Everything received so far.
    const std::vector<ProcessMessage> &messages() const { return messages_; }
    const std::vector<ConsoleLine> &console() const { return console_; }
    const std::vector<nlohmann::json> &trace() const { return trace_; }
    const std::vector<std::string> &renderer_errors() const { return renderer_errors_; }
    // The names of the traced callbacks, in order.
    std::vector<std::string> TraceCalls() const;

    // Called for every received process message (during any wait).
    void SetMessageHandler(std::function<void(const ProcessMessage &)> handler) {
        message_handler_ = std::move(handler);
    }
    void SetConsoleHandler(std::function<void(const ConsoleLine &)> handler) {
        console_handler_ = std::move(handler);
    }

    // Reads events until |count| messages have arrived in total, or the time is up.
    bool WaitForMessages(size_t count, Milliseconds timeout);
    // Reads events for |duration|.
    void Pump(Milliseconds duration);

    // Tells the renderer to end with |code| and waits for the exit status.
    std::optional<int> Quit(int code);
    // The exit code (128 + signal number after a signal), once the process has ended.
    std::optional<int> WaitForExit(Milliseconds timeout);
    // Closes the channel: the renderer sees its host go away.
    void CloseChannel();
    void Kill();

private:
    using Clock = std::chrono::steady_clock;

    bool CommandOk(nlohmann::json command);
    // False, queueing nothing, for a command too large for a frame.
    bool Queue(const nlohmann::json &command);
    // Writes queued bytes, reading events while the socket is full.
    bool Flush(Clock::time_point deadline);
    // Waits for input until |deadline| (or once without blocking) and handles it.
    bool ReadEvents(Clock::time_point deadline);
    void HandleEvent(const nlohmann::json &event);
    bool CheckExited();

    Options options_;
    std::string error_;
    pid_t pid_ = -1;
    int fd_ = -1;
    bool channel_closed_ = false;
    bool ready_ = false;
    std::optional<int> exit_status_;
    std::string out_;
    size_t out_sent_ = 0;  // bytes of out_ already sent
    bool flushing_ = false;
    orvwire::FrameReader reader_;
    int64_t next_request_ = 1;
    std::map<int64_t, nlohmann::json> replies_;
    std::vector<ProcessMessage> messages_;
    std::vector<ConsoleLine> console_;
    std::vector<nlohmann::json> trace_;
    std::vector<std::string> renderer_errors_;
    std::function<void(const ProcessMessage &)> message_handler_;
    std::function<void(const ConsoleLine &)> console_handler_;
};

}  // namespace orvhost

#endif  // ORVHOST_RENDERER_PROCESS_H_
