/*
 * Forks the sub-process with one end of a socket pair and exchanges framed JSON with it, all on
 * the caller's thread. Commands are queued in out_ and written by Flush; ReadEvents takes frames
 * in and HandleEvent sorts them into replies, messages, console lines, traces and errors. Command
 * joins both directions through a request number and reads events until its reply is stored.
 * Handlers run inside those reads and may send messages from there, which is why Flush guards
 * against re-entry. Once channel_closed_ is set it stays set and ends the loops that wait for the
 * renderer's answers.
 */
#include "host/renderer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "wire/message_size.h"

extern char **environ;

namespace orvhost {
namespace {

// Never negative, because poll takes a negative timeout as "wait forever". Less than a millisecond
// left becomes 0, which polls without blocking.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

// Closing the channel first gives the renderer the chance to end by itself; after five seconds it
// is killed. Both ways reap the child, so no zombie is left.
RendererProcess::~RendererProcess() {
    if (pid_ > 0 && !exit_status_) {
        CloseChannel();
        if (!WaitForExit(Milliseconds(5000)))
            Kill();
    }
    // Still open here when the process had already ended before the destructor ran.
    if (fd_ >= 0)
        ::close(fd_);
}

bool RendererProcess::Start(const Options &options) {
    // pid_ is never reset, not even after the exit, so one object serves one process and its
    // replies and events cannot mix with another's.
    if (pid_ > 0) {
        error_ = "already started";
        return false;
    }
    options_ = options;
    int sv[2];
    // Both ends close on exec, and the child lifts that for its own end only. If it also kept a
    // copy of the host's end, the renderer would never see end of file after the host closes the
    // channel.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        error_ = std::string("socketpair: ") + std::strerror(errno);
        return false;
    }
    // Everything the child needs is prepared before fork.
    std::vector<std::string> args = {options.executable};
    if (!options.process_type.empty())
        args.push_back("--type=" + options.process_type);
    args.push_back(std::string("--") + orvwire::kChannelSwitch + "=" + std::to_string(sv[1]));
    args.push_back("--no-sandbox");
    if (options.trace_callbacks)
        args.push_back(std::string("--") + orvwire::kTraceSwitch);
    if (options.browser_first)
        args.push_back(std::string("--") + orvwire::kBrowserFirstSwitch);
    args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
    // These pointers lead into the strings of args, so args must not change between here and
    // execve. The same holds for envp and env below.
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The environment is copied without its LD_LIBRARY_PATH, and a new one is added at the end.
    // With library_dir /a and an old value /b the child gets /a:/b; if only one of them is set it
    // stands alone, since an empty entry beside a colon would mean the current directory.
    std::vector<std::string> env;
    std::string old_path;
    for (char **e = environ; *e; ++e) {
        if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) == 0)
            old_path = *e + 16;
        else
            env.emplace_back(*e);
    }
    std::string path = options.library_dir;
    if (!old_path.empty())
        path += (path.empty() ? "" : ":") + old_path;
    if (!path.empty())
        env.push_back("LD_LIBRARY_PATH=" + path);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        ::close(sv[0]);
        ::close(sv[1]);
        return false;
    }
    // Between fork and exec the child allocates nothing and makes only plain system calls. If
    // execve fails it leaves with 127, and _exit keeps it from running the host's exit handlers or
    // flushing copies of its streams.
    if (pid == 0) {
        // The child keeps its end of the channel across exec.
        ::fcntl(sv[1], F_SETFD, 0);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(sv[1]);
    // With the child's end closed in the host, the socket reports end of file as soon as the
    // renderer is gone. That is how a failed exec or an early crash ends the wait below before the
    // timeout.
    pid_ = pid;
    // Made non-blocking on the next line, because ReadEvents reads until EAGAIN and Flush has to
    // turn to reading when the socket is full.
    fd_ = sv[0];
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    // Other process types are not waited for, so true then says only that the fork worked, not
    // that the program could be executed.
    if (options.process_type != "renderer")
        return true;
    auto deadline = Clock::now() + options.timeout;
    while (!ready_ && !channel_closed_ && Clock::now() < deadline)
        ReadEvents(deadline);
    // Tests ready_ rather than the channel, so a renderer that got ready and then closed its end
    // still counts as started.
    if (!ready_) {
        error_ = channel_closed_ ? "the renderer ended before it was ready"
                                 : "the renderer did not get ready in time";
        return false;
    }
    return true;
}

bool RendererProcess::Queue(const nlohmann::json &command) {
    // The replace handler turns invalid UTF-8 into the replacement character; with the default one
    // dump would throw.
    std::string text = command.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.size() > orvwire::kMaxFrameSize)
        return false;
    out_ += orvwire::EncodeFrameHeader(text.size());
    out_ += text;
    return true;
}

// Re-entry happens when the socket is full: the ReadEvents call below runs a handler, the handler
// sends, and the send comes back here. Its true then means that the outer loop will write the
// bytes.
bool RendererProcess::Flush(Clock::time_point deadline) {
    if (flushing_)
        return true;  // an outer Flush is already writing; the bytes are queued
    flushing_ = true;
    // A handler run by ReadEvents may append to out_ and so move its storage; pointer and size are
    // therefore taken anew in each round.
    while (out_sent_ < out_.size() && !channel_closed_) {
        // Without MSG_NOSIGNAL, writing to a renderer that has gone would raise SIGPIPE and end
        // the host.
        ssize_t n = ::send(fd_, out_.data() + out_sent_, out_.size() - out_sent_, MSG_NOSIGNAL);
        if (n > 0) {
            // Sent bytes are dropped once all are out, not after each send:
            // a large frame goes in many sends.
            out_sent_ += static_cast<size_t>(n);
            if (out_sent_ == out_.size()) {
                out_.clear();
                out_sent_ = 0;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The unsent rest stays in out_ and the next Flush goes on at out_sent_, so a frame
            // cut off by the deadline does not break the framing.
            if (Clock::now() >= deadline)
                break;
            // Waiting for input as well prevents a deadlock in which both sides have full sockets
            // and neither reads.
            pollfd p = {fd_, POLLIN | POLLOUT, 0};
            if (::poll(&p, 1, RemainingMs(deadline)) > 0 && (p.revents & (POLLIN | POLLHUP)))
                ReadEvents(Clock::now());
            continue;
        }
        channel_closed_ = true;
    }
    flushing_ = false;
    return out_sent_ == out_.size();
}

// True means that bytes arrived, perhaps only part of a frame. False also covers a timeout or an
// interrupted poll, so callers loop on their own condition.
bool RendererProcess::ReadEvents(Clock::time_point deadline) {
    if (fd_ < 0 || channel_closed_)
        return false;
    pollfd p = {fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, RemainingMs(deadline));
    if (ready <= 0)
        return false;
    char buffer[65536];
    bool any = false;
    for (;;) {
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            reader_.Append(buffer, static_cast<size_t>(n));
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // End of file or a real error closes the channel, but the frames already read are still
        // handled below, so a last reply is not lost.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            channel_closed_ = true;
        break;
    }
    // A handler may lead back into ReadEvents. The payload and the event are local, and the nested
    // call takes its frames from the shared reader_, so this loop simply continues with what is
    // left.
    std::string payload;
    for (;;) {
        orvwire::FrameReader::Result result = reader_.Next(&payload);
        if (result == orvwire::FrameReader::Result::kNeedMore)
            break;
        // After a corrupt frame the next boundary is unknown, so the channel is given up. Bad JSON
        // inside an intact frame costs only that frame.
        if (result == orvwire::FrameReader::Result::kCorrupt) {
            renderer_errors_.push_back("corrupt frame from the renderer");
            channel_closed_ = true;
            break;
        }
        nlohmann::json event = nlohmann::json::parse(payload, nullptr, false);
        if (!event.is_object()) {
            renderer_errors_.push_back("event is not a JSON object");
            continue;
        }
        // value() throws when a key is present with the wrong type; caught here, such an event is
        // noted and the next one is read. JSON exceptions from the handlers end up here too.
        try {
            HandleEvent(event);
        } catch (const nlohmann::json::exception &e) {
            renderer_errors_.push_back(std::string("malformed event: ") + e.what());
        }
    }
    return any;
}

void RendererProcess::HandleEvent(const nlohmann::json &event) {
    std::string ev = event.value("ev", "");
    if (ev == "message") {
        ProcessMessage message;
        message.browser = event.value("browser", 0);
        message.name = event.value("name", "");
        if (event.contains("args") && event["args"].is_array()) {
            for (const nlohmann::json &entry : event["args"]) {
                Value value;
                // A malformed argument is reported but still takes its place in the list, so the
                // arguments after it keep their positions.
                if (!Value::FromWire(entry, &value))
                    renderer_errors_.push_back("malformed argument in " + message.name);
                message.args.push_back(value);
            }
        }
        // Stored before the handler runs. The handler gets the local copy, because a nested read
        // can grow messages_ and move its elements.
        messages_.push_back(message);
        if (message_handler_)
            message_handler_(message);
    } else if (ev == "console") {
        ConsoleLine line{event.value("browser", 0), event.value("frame", int64_t{0}),
                         event.value("level", ""), event.value("text", "")};
        console_.push_back(line);
        if (console_handler_)
            console_handler_(line);
    } else if (ev == "done" || ev == "pong") {
        if (event.contains("req") && event["req"].is_number_integer())
            replies_[event["req"].get<int64_t>()] = event;
    } else if (ev == "trace") {
        trace_.push_back(event);
    } else if (ev == "ready") {
        ready_ = true;
    } else if (ev == "error") {
        renderer_errors_.push_back(event.value("error", "unknown error"));
    }
}

nlohmann::json RendererProcess::Command(nlohmann::json command) {
    if (fd_ < 0 || channel_closed_)
        return {{"ok", false}, {"error", "no renderer"}};
    // Numbers are not reused, so an answer that comes after its command gave up cannot be taken
    // for the answer to a later one.
    int64_t request = next_request_++;
    command["req"] = request;
    if (!Queue(command))
        return {{"ok", false}, {"error", "the command is too large for the channel"}};
    auto deadline = Clock::now() + options_.timeout;
    Flush(deadline);
    // The stored reply is looked for first, so an answer that arrives together with the end of the
    // channel still counts.
    while (!replies_.count(request) && !channel_closed_ && Clock::now() < deadline)
        ReadEvents(deadline);
    auto it = replies_.find(request);
    if (it == replies_.end()) {
        return {{"ok", false},
                {"error", channel_closed_ ? "the renderer went away" : "no answer in time"}};
    }
    nlohmann::json reply = it->second;
    replies_.erase(it);
    if (!reply.contains("ok"))
        reply["ok"] = true;  // a pong
    return reply;
}

// error_ keeps the last failure; a later success does not clear it.
bool RendererProcess::CommandOk(nlohmann::json command) {
    nlohmann::json reply = Command(std::move(command));
    if (reply.value("ok", false))
        return true;
    error_ = reply.value("error", "failed");
    return false;
}

bool RendererProcess::CreateBrowser(int browser, int64_t main_frame) {
    return CommandOk({{"op", "create_browser"}, {"browser", browser}, {"frame", main_frame}});
}

bool RendererProcess::DestroyBrowser(int browser) {
    return CommandOk({{"op", "destroy_browser"}, {"browser", browser}});
}

bool RendererProcess::CreateFrame(int browser, int64_t frame, int64_t parent,
                                  const std::string &name) {
    return CommandOk({{"op", "create_frame"},
                      {"browser", browser},
                      {"frame", frame},
                      {"parent", parent},
                      {"name", name}});
}

bool RendererProcess::RemoveFrame(int browser, int64_t frame) {
    return CommandOk({{"op", "remove_frame"}, {"browser", browser}, {"frame", frame}});
}

bool RendererProcess::LoadScript(int browser, int64_t frame, const std::string &script,
                                 const std::string &url) {
    return CommandOk(
        {{"op", "load"}, {"browser", browser}, {"frame", frame}, {"url", url}, {"script", script}});
}

bool RendererProcess::LoadHtml(int browser, int64_t frame, const std::string &html,
                               const std::string &url) {
    return CommandOk(
        {{"op", "load"}, {"browser", browser}, {"frame", frame}, {"url", url}, {"html", html}});
}

EvalResult RendererProcess::Eval(int browser, int64_t frame, const std::string &code) {
    nlohmann::json reply =
        Command({{"op", "eval"}, {"browser", browser}, {"frame", frame}, {"code", code}});
    EvalResult result;
    result.ok = reply.value("ok", false);
    result.error = reply.value("error", "");
    // The presence of the key decides, so an exception with an empty text still counts as thrown.
    // Code that threw leaves error_ alone as long as ok is true.
    result.threw = reply.contains("exception");
    result.exception = reply.value("exception", "");
    result.type = reply.value("type", "");
    result.value = reply.value("value", "");
    if (!result.ok)
        error_ = result.error;
    return result;
}

bool RendererProcess::Focus(int browser, int64_t frame, const std::string &element_id) {
    return CommandOk(
        {{"op", "focus"}, {"browser", browser}, {"frame", frame}, {"node", element_id}});
}

// The same op as Focus with the node key left out; the frame key is left out too when none is
// given.
bool RendererProcess::ClearFocus(int browser, std::optional<int64_t> frame) {
    nlohmann::json command = {{"op", "focus"}, {"browser", browser}};
    if (frame)
        command["frame"] = *frame;
    return CommandOk(command);
}

bool RendererProcess::SendProcessMessage(int browser, const std::string &name,
                                         const std::vector<Value> &args) {
    if (fd_ < 0 || channel_closed_)
        return false;
    nlohmann::json wire_args = nlohmann::json::array();
    for (const Value &arg : args)
        wire_args.push_back(arg.ToWire());
    // As the engine's IPC would: a message above its limit fails alone.
    uint64_t size = orvwire::MessageSize(name, wire_args);
    if (size > orvwire::kMaxMessageSize) {
        error_ = "process message " + name + " is " + std::to_string(size) +
                 " bytes, more than the " + std::to_string(orvwire::kMaxMessageSize) +
                 " a message may carry";
        return false;
    }
    if (!Queue({{"op", "message"}, {"browser", browser}, {"name", name}, {"args", wire_args}}))
        return false;
    // True means written, or left to an outer Flush, not that the renderer has handled the
    // message. A Ping afterwards settles that.
    return Flush(Clock::now() + options_.timeout);
}

bool RendererProcess::Ping() {
    return CommandOk({{"op", "ping"}});
}

std::vector<std::string> RendererProcess::TraceCalls() const {
    std::vector<std::string> calls;
    for (const nlohmann::json &entry : trace_)
        calls.push_back(entry.value("call", ""));
    return calls;
}

bool RendererProcess::WaitForMessages(size_t count, Milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (messages_.size() < count && !channel_closed_ && Clock::now() < deadline)
        ReadEvents(deadline);
    return messages_.size() >= count;
}

void RendererProcess::Pump(Milliseconds duration) {
    auto deadline = Clock::now() + duration;
    while (!channel_closed_ && Clock::now() < deadline)
        ReadEvents(deadline);
}

// May take up to twice options_.timeout, once for the answer and once for the exit. An empty
// result means either that the command failed or that no exit was seen in time.
std::optional<int> RendererProcess::Quit(int code) {
    if (!CommandOk({{"op", "quit"}, {"code", code}}))
        return std::nullopt;
    return WaitForExit(options_.timeout);
}

// A child can be reaped only once, so its status is kept and waitpid is not called again for a
// number the system may have given away.
bool RendererProcess::CheckExited() {
    if (pid_ <= 0 || exit_status_)
        return exit_status_.has_value();
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        // An exit with 3 gives 3; an end by SIGSEGV, signal 11, gives 139.
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }
    return false;
}

std::optional<int> RendererProcess::WaitForExit(Milliseconds timeout) {
    if (pid_ <= 0)
        return std::nullopt;
    if (CheckExited())
        return exit_status_;
    auto deadline = Clock::now() + timeout;
    // A process descriptor becomes readable when the process ends.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    while (!CheckExited() && Clock::now() < deadline) {
        // Keep reading the channel so the renderer never blocks on a full socket.
        pollfd p[2] = {{pidfd, POLLIN, 0}, {channel_closed_ ? -1 : fd_, POLLIN, 0}};
        // poll skips a negative descriptor, so without a pidfd nothing would wake it at the exit.
        // The child is then checked at least every 10 ms: with 200 ms left the wait is 10, with 4
        // left it is 4.
        int wait_ms = pidfd >= 0 ? RemainingMs(deadline) : std::min(RemainingMs(deadline), 10);
        if (::poll(p, 2, wait_ms) > 0 && (p[1].revents & (POLLIN | POLLHUP)))
            ReadEvents(Clock::now());
    }
    if (pidfd >= 0)
        ::close(pidfd);
    return exit_status_;
}

void RendererProcess::CloseChannel() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Keeps the destructor from closing a number that may belong to another file by then.
        fd_ = -1;
    }
    // Bytes still queued in out_ are not written after this.
    channel_closed_ = true;
}

void RendererProcess::Kill() {
    // Checking first avoids signalling a process that has already been reaped.
    if (pid_ > 0 && !CheckExited()) {
        ::kill(pid_, SIGKILL);
        // Waiting without a limit is acceptable here because SIGKILL cannot be caught or ignored.
        // The status recorded is 128 + 9 = 137.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exit_status_ = 128 + SIGKILL;
    }
}

}  // namespace orvhost
