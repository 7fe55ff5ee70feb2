// The renderer process: one V8 isolate, the browsers and frames its host
// creates, and the loop that reads host commands and calls the application's
// render-process handler. Everything runs on the renderer (main) thread.
#ifndef ORVCEF_RENDERER_RUNTIME_H_
#define ORVCEF_RENDERER_RUNTIME_H_

#include <v8.h>

#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "include/cef_render_process_handler.h"
#include "include/cef_task.h"
#include "src/common/engine_channel.h"
#include "src/common/list_value.h"

namespace orvcef {

class BrowserImpl;
class FrameImpl;

class RendererRuntime {
public:
    // |browser_first|: OnWebKitInitialized comes right after the first
    // OnBrowserCreated instead of at start-up.
    RendererRuntime(EngineChannel *channel, Tracer *tracer,
                    CefRefPtr<CefRenderProcessHandler> handler, bool browser_first = false);
    ~RendererRuntime();
    RendererRuntime(const RendererRuntime &) = delete;
    RendererRuntime &operator=(const RendererRuntime &) = delete;

    // The runtime of this process, or null outside a running renderer.
    static RendererRuntime *Current();

    // Starts the script runtime, serves host commands until told to quit or
    // the host goes away, and returns the exit code.
    int Run();

    // Run in steps, for a host in this thread (orvcef/in_process_renderer.h):
    // starts the script runtime as Run does before serving,
    void Start();
    // handles one host command as Run does,
    void Handle(const nlohmann::json &command);
    // and stops the script runtime, returning the exit code.
    int Stop();
    // Whether a command told the renderer to quit.
    bool quit() const { return quit_; }

    v8::Isolate *isolate() const { return isolate_; }
    bool OnRendererThread() const { return std::this_thread::get_id() == thread_; }
    // Queues a task for the renderer thread; it runs once the command in
    // hand has been handled (cef_task.h).
    void PostTask(CefRefPtr<CefTask> task) { tasks_.push_back(task); }

    bool SendProcessMessage(int browser_id, const CefString &name, const ListValueImpl &arguments);
    // Page console output and uncaught errors go to the host.
    void SendConsole(FrameImpl *frame, const std::string &level, const std::string &text);
    // Runs |code| in the frame's page; an uncaught exception is reported as console error.
    void RunPageScript(FrameImpl *frame, const CefString &code, const std::string &url, int line);

private:
    void StartV8();
    void StopV8();
    // Tells the handler that the script runtime is ready, once.
    void InitializeWebKit();
    // Runs the queued tasks, those they post included.
    void RunTasks();
    void Dispatch(const nlohmann::json &command);
    void Reply(const nlohmann::json &command, const std::string &error,
               nlohmann::json extra = nlohmann::json::object());

    std::string CreateBrowser(const nlohmann::json &command);
    std::string DestroyBrowser(const nlohmann::json &command);
    std::string CreateFrame(const nlohmann::json &command);
    std::string RemoveFrame(const nlohmann::json &command);
    std::string Load(const nlohmann::json &command);
    std::string Eval(const nlohmann::json &command, nlohmann::json *result);
    std::string Focus(const nlohmann::json &command);
    std::string Message(const nlohmann::json &command);

    BrowserImpl *FindBrowser(const nlohmann::json &command, std::string *error);
    // The command's browser id; false with |error| set when it is missing or
    // does not fit the engine's int browser ids.
    bool GetBrowserId(const nlohmann::json &command, int *id, std::string *error);
    FrameImpl *FindFrame(BrowserImpl *browser, const nlohmann::json &command, std::string *error);
    // Claims |id| for a new frame; the error when a frame of this process,
    // of any browser, present or gone, has had it.
    std::string TakeFrameId(int64_t id);
    // Releases the frame's context (OnContextReleased first), if it has one.
    void ReleaseContext(BrowserImpl *browser, FrameImpl *frame);
    // Releases and removes the frame's descendants, deepest first.
    void RemoveDescendants(BrowserImpl *browser, FrameImpl *frame);
    // A new page context for |frame| with the extensions, console and window.
    v8::Local<v8::Context> NewContext(std::string *error);

    EngineChannel *channel_;
    Tracer *tracer_;
    CefRefPtr<CefRenderProcessHandler> handler_;
    std::unique_ptr<v8::Platform> platform_;
    std::unique_ptr<v8::ArrayBuffer::Allocator> allocator_;
    v8::Isolate *isolate_ = nullptr;
    std::map<int, CefRefPtr<BrowserImpl>> browsers_;
    // Frame ids never repeat within a renderer process.
    std::set<int64_t> used_frame_ids_;
    std::thread::id thread_;
    std::deque<CefRefPtr<CefTask>> tasks_;
    bool browser_first_;
    bool webkit_initialized_ = false;
    bool quit_ = false;
    int exit_code_ = 0;
};

}  // namespace orvcef

#endif  // ORVCEF_RENDERER_RUNTIME_H_
