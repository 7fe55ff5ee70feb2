/*
 * Serves one host over a channel: JSON commands come in, act on browsers, frames and V8 page
 * contexts, call the application's handler, and are answered with JSON events. Run is Start, then
 * Handle for each command read, then Stop; the isolate exists only between Start and Stop, so
 * Handle is valid only there. Handle opens a handle scope, dispatches the command and then drains
 * the task queue. The command methods return an error text, empty for success, which Reply turns
 * into a "done" event. They share browsers_, which owns the browsers, and the set of frame ids
 * used so far.
 */
#include "src/renderer/runtime.h"

#include <libplatform/libplatform.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "src/common/process_message.h"
#include "src/common/wire_values.h"
#include "src/renderer/browser.h"
#include "src/renderer/dom.h"
#include "src/renderer/extension.h"
#include "src/renderer/v8_context.h"
#include "src/renderer/v8_util.h"
#include "wire/message_size.h"

namespace orvcef {
namespace {

// Set by Start, cleared by Stop or the destructor. ConsoleCallback needs it because V8 calls a
// plain function that has no runtime object at hand.
RendererRuntime *g_current = nullptr;

// On false *out keeps its value, so a caller's default survives. Only JSON integers count: 1.0 and
// "1" are both refused.
bool GetInt64(const nlohmann::json &command, const char *key, int64_t *out) {
    auto it = command.find(key);
    if (it == command.end() || !it->is_number_integer())
        return false;
    *out = it->get<int64_t>();
    return true;
}

// Same contract as GetInt64: Load's url stays "about:blank" when the command has none.
bool GetString(const nlohmann::json &command, const char *key, std::string *out) {
    auto it = command.find(key);
    if (it == command.end() || !it->is_string())
        return false;
    *out = it->get<std::string>();
    return true;
}

// Text of one console argument: strings as they are, plain objects as JSON.
std::string ConsoleText(v8::Isolate *isolate, v8::Local<v8::Context> context,
                        v8::Local<v8::Value> value) {
    // Functions and errors skip the JSON path because it would lose their text: an Error's message
    // is not enumerable, so it would print as {}.
    if (value->IsObject() && !value->IsFunction() && !value->IsNativeError()) {
        // Stringify throws on a cyclic object. Catching that here keeps the exception out of the
        // page's script, and the value falls through to its plain string form.
        v8::TryCatch try_catch(isolate);
        v8::Local<v8::String> json;
        if (v8::JSON::Stringify(context, value).ToLocal(&json)) {
            v8::String::Utf8Value utf8(isolate, json);
            return std::string(*utf8, static_cast<size_t>(utf8.length()));
        }
    }
    return ToUtf8(isolate, context, value);
}

// Serves all the console methods; the level arrives as the function's data, set in NewContext.
// Arguments are joined by single spaces, so console.log("a", {b: 1}) sends the text a {"b":1}.
void ConsoleCallback(const v8::FunctionCallbackInfo<v8::Value> &info) {
    v8::Isolate *isolate = info.GetIsolate();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    std::string text;
    for (int i = 0; i < info.Length(); ++i) {
        if (i > 0)
            text += ' ';
        text += ConsoleText(isolate, context, info[i]);
    }
    std::string level = ToUtf8(isolate, context, info.Data());
    V8ContextImpl *page = V8ContextImpl::From(context);
    if (g_current)
        g_current->SendConsole(page ? page->frame() : nullptr, level, text);
}

}  // namespace

RendererRuntime::RendererRuntime(EngineChannel *channel, Tracer *tracer,
                                 CefRefPtr<CefRenderProcessHandler> handler, bool browser_first)
    : channel_(channel), tracer_(tracer), handler_(handler), browser_first_(browser_first) {}

RendererRuntime::~RendererRuntime() {
    // Only the registered runtime clears the pointer, so destroying another one leaves the current
    // one in place.
    if (g_current == this)
        g_current = nullptr;
}

RendererRuntime *RendererRuntime::Current() {
    return g_current;
}

// V8 needs its platform before Initialize and an array buffer allocator before the isolate. V8
// keeps raw pointers to both, which is why they are members that outlive the isolate. The isolate
// stays entered until StopV8.
void RendererRuntime::StartV8() {
    platform_ = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(platform_.get());
    v8::V8::Initialize();
    allocator_.reset(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = allocator_.get();
    isolate_ = v8::Isolate::New(params);
    isolate_->Enter();
}

// Undoes StartV8 in reverse order. V8 cannot be initialized again in a process after V8::Dispose,
// so this is final.
void RendererRuntime::StopV8() {
    // Tasks not run by now never run; they may hold script values.
    tasks_.clear();
    // Every handle must go before the isolate: drop them all, then cut the
    // browser/frame/context links so nothing refers to V8 any more.
    TrackedHandle::DropAll(nullptr);
    // The application may still hold references to browsers, which then outlive the map, so each
    // one is detached while the map still reaches it.
    for (auto &entry : browsers_)
        entry.second->DetachAll();
    browsers_.clear();
    // V8 owns the extension objects and keeps them; only their handler references go, while the
    // isolate is still alive.
    ReleaseExtensionHandlers();
    isolate_->Exit();
    isolate_->Dispose();
    isolate_ = nullptr;
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
    platform_.reset();
    allocator_.reset();
}

int RendererRuntime::Run() {
    Start();
    // Sent after Start, so a host that waits for "ready" sends its first command to a working
    // isolate.
    channel_->Send({{"ev", "ready"}, {"pid", static_cast<int>(::getpid())}});

    // Checked only between commands, so the quit command still gets its reply and its queued tasks
    // still run.
    while (!quit_) {
        nlohmann::json command;
        std::string error;
        orvwire::ReadResult result = channel_->Read(&command, &error);
        if (result == orvwire::ReadResult::kEof)
            break;  // the host went away: end normally
        if (result == orvwire::ReadResult::kError) {
            // Text that does not parse, or parses to something other than an object, costs only
            // that one message. With any other read error the loop ends and the exit code is 1.
            if (command.is_discarded() || (!command.is_null() && !command.is_object())) {
                channel_->Send({{"ev", "error"}, {"error", error}});
                continue;
            }
            std::fprintf(stderr, "orvcef renderer: %s\n", error.c_str());
            exit_code_ = 1;
            break;
        }
        Handle(command);
    }
    return Stop();
}

void RendererRuntime::Start() {
    g_current = this;
    // Recorded before the first handler call, so OnRendererThread already answers correctly inside
    // it.
    thread_ = std::this_thread::get_id();
    CefRefPtr<CefListValue> extra_info = new ListValueImpl(true);
    // Comes before StartV8, so isolate() is still null during this callback.
    tracer_->Trace("OnRenderThreadCreated");
    if (handler_)
        handler_->OnRenderThreadCreated(extra_info);
    StartV8();
    if (!browser_first_)
        InitializeWebKit();
    // Tasks posted by the start-up callbacks run here, before the first command. They need a scope
    // of their own because Handle's does not exist yet.
    v8::HandleScope scope(isolate_);
    RunTasks();
}

void RendererRuntime::Handle(const nlohmann::json &command) {
    // Covers the command and its tasks. Load, NewContext and Eval create local handles without
    // opening a scope, so they depend on this one.
    v8::HandleScope scope(isolate_);
    try {
        Dispatch(command);
    } catch (const nlohmann::json::exception &e) {
        // A field of the wrong JSON type: refuse the command, keep serving.
        Reply(command, std::string("malformed command: ") + e.what());
    }
    // Runs after a refused command too, since handler code may have posted tasks before the
    // failure.
    RunTasks();
}

void RendererRuntime::RunTasks() {
    // Each task leaves the queue before it executes, so a task may post more; those go to the back
    // and run in this same loop. The next command waits until the queue is empty.
    while (!tasks_.empty()) {
        CefRefPtr<CefTask> task = tasks_.front();
        tasks_.pop_front();
        task->Execute();
    }
}

int RendererRuntime::Stop() {
    // g_current is cleared only afterwards, so code that runs during the teardown still finds the
    // runtime through Current().
    StopV8();
    g_current = nullptr;
    return exit_code_;
}

void RendererRuntime::InitializeWebKit() {
    if (webkit_initialized_)
        return;
    // Set before the handler is called, so a nested call returns at once. The handler can still
    // register extensions here, because registration closes with the first NewContext.
    webkit_initialized_ = true;
    v8::HandleScope scope(isolate_);
    tracer_->Trace("OnWebKitInitialized");
    if (handler_)
        handler_->OnWebKitInitialized();
}

// Echoes the command's "op" and "req" so the host can match the answer to its request. |extra|
// carries result fields, such as those of Eval.
void RendererRuntime::Reply(const nlohmann::json &command, const std::string &error,
                            nlohmann::json extra) {
    extra["ev"] = "done";
    if (command.contains("op"))
        extra["op"] = command["op"];
    if (command.contains("req"))
        extra["req"] = command["req"];
    extra["ok"] = error.empty();
    if (!error.empty())
        extra["error"] = error;
    // A failed send on an unbroken channel means the message itself was refused. The command has
    // already taken effect by then; only its result is lost.
    if (channel_->Send(extra) || channel_->broken())
        return;
    // Too large for the channel (an eval's value, say): the host still gets its answer.
    nlohmann::json refusal = {{"ev", "done"}, {"ok", false}, {"error", "the reply is too large"}};
    for (const char *key : {"op", "req"}) {
        if (command.contains(key))
            refusal[key] = command[key];
    }
    channel_->Send(refusal);
}

void RendererRuntime::Dispatch(const nlohmann::json &command) {
    std::string op;
    // A missing or non-string "op" leaves this empty and ends in the unknown command branch.
    GetString(command, "op", &op);
    if (op == "ping") {
        // Every other field of the ping comes back: {"op":"ping","req":7} is answered by
        // {"ev":"pong","req":7}.
        nlohmann::json pong = command;
        pong.erase("op");
        pong["ev"] = "pong";
        channel_->Send(pong);
    } else if (op == "message") {
        // Process messages are fire-and-forget, as between real processes.
        std::string error = Message(command);
        if (!error.empty())
            channel_->Send({{"ev", "error"}, {"op", op}, {"error", error}});
    } else if (op == "create_browser") {
        Reply(command, CreateBrowser(command));
    } else if (op == "destroy_browser") {
        Reply(command, DestroyBrowser(command));
    } else if (op == "create_frame") {
        Reply(command, CreateFrame(command));
    } else if (op == "remove_frame") {
        Reply(command, RemoveFrame(command));
    } else if (op == "load") {
        Reply(command, Load(command));
    } else if (op == "eval") {
        nlohmann::json result = nlohmann::json::object();
        std::string error = Eval(command, &result);
        Reply(command, error, result);
    } else if (op == "focus") {
        Reply(command, Focus(command));
    } else if (op == "quit") {
        // Without a "code" the exit code is 0.
        int64_t code = 0;
        GetInt64(command, "code", &code);
        exit_code_ = static_cast<int>(code);
        quit_ = true;
        Reply(command, std::string());
    } else {
        Reply(command, "unknown command \"" + op + "\"");
    }
}

bool RendererRuntime::GetBrowserId(const nlohmann::json &command, int *id, std::string *error) {
    int64_t value = 0;
    if (!GetInt64(command, "browser", &value)) {
        *error = "missing browser id";
        return false;
    }
    // Refused rather than narrowed: 2147483648 would otherwise become -2147483648 and could name a
    // different browser.
    if (value < INT32_MIN || value > INT32_MAX) {
        *error = "browser id " + std::to_string(value) + " does not fit in 32 bits";
        return false;
    }
    *id = static_cast<int>(value);
    return true;
}

// The pointer is borrowed from browsers_. A caller that needs the browser after it leaves the map
// must take its own reference, as DestroyBrowser does.
BrowserImpl *RendererRuntime::FindBrowser(const nlohmann::json &command, std::string *error) {
    int id = 0;
    if (!GetBrowserId(command, &id, error))
        return nullptr;
    auto it = browsers_.find(id);
    if (it == browsers_.end()) {
        *error = "no browser " + std::to_string(id);
        return nullptr;
    }
    return it->second.get();
}

// Looks only in the given browser; a frame that belongs to another one counts as not found.
FrameImpl *RendererRuntime::FindFrame(BrowserImpl *browser, const nlohmann::json &command,
                                      std::string *error) {
    int64_t id = 0;
    if (!GetInt64(command, "frame", &id)) {
        *error = "missing frame id";
        return nullptr;
    }
    FrameImpl *frame = browser->FindFrame(id);
    if (!frame)
        *error = "no frame " + std::to_string(id) + " in browser " +
                 std::to_string(browser->GetIdentifier());
    return frame;
}

std::string RendererRuntime::CreateBrowser(const nlohmann::json &command) {
    int id = 0;
    int64_t frame = 0;
    std::string error;
    if (!GetBrowserId(command, &id, &error))
        return error;
    if (!GetInt64(command, "frame", &frame))
        return "create_browser needs browser and frame ids";
    if (browsers_.count(id))
        return "browser " + std::to_string(id) + " exists";
    // Claimed after the other checks because a claim is never given back: a create refused earlier
    // leaves the frame id free for another try.
    std::string taken = TakeFrameId(frame);
    if (!taken.empty())
        return taken;
    CefRefPtr<BrowserImpl> browser = new BrowserImpl(id, frame);
    browsers_[id] = browser;
    tracer_->Trace("OnBrowserCreated", {{"browser", id}});
    if (handler_)
        handler_->OnBrowserCreated(browser.get());
    // No page can exist before this, so no script has run yet either way.
    InitializeWebKit();
    return std::string();
}

std::string RendererRuntime::DestroyBrowser(const nlohmann::json &command) {
    std::string error;
    // This reference keeps the browser alive after the map drops it, for the DetachAll at the end.
    CefRefPtr<BrowserImpl> browser = FindBrowser(command, &error);
    if (!browser)
        return error;
    // Contexts go from the leaves up, so a child's page is released before its parent's, and all
    // of them before OnBrowserDestroyed.
    for (FrameImpl *frame : browser->FramesLeafFirst())
        ReleaseContext(browser.get(), frame);
    tracer_->Trace("OnBrowserDestroyed", {{"browser", browser->GetIdentifier()}});
    if (handler_)
        handler_->OnBrowserDestroyed(browser.get());
    // Erased only after the handler's call, so the browser can still be looked up by id during it.
    browsers_.erase(browser->GetIdentifier());
    browser->DetachAll();
    return std::string();
}

std::string RendererRuntime::CreateFrame(const nlohmann::json &command) {
    std::string error;
    BrowserImpl *browser = FindBrowser(command, &error);
    if (!browser)
        return error;
    int64_t id = 0, parent = 0;
    if (!GetInt64(command, "frame", &id) || !GetInt64(command, "parent", &parent))
        return "create_frame needs frame and parent ids";
    // Checked before the id is claimed, so a wrong parent does not use up the new frame's id.
    if (!browser->FindFrame(parent))
        return "no parent frame " + std::to_string(parent);
    std::string taken = TakeFrameId(id);
    if (!taken.empty())
        return taken;
    std::string name;
    GetString(command, "name", &name);
    browser->AddFrame(id, parent, name);
    return std::string();
}

std::string RendererRuntime::RemoveFrame(const nlohmann::json &command) {
    std::string error;
    BrowserImpl *browser = FindBrowser(command, &error);
    FrameImpl *frame = browser ? FindFrame(browser, command, &error) : nullptr;
    if (!frame)
        return error;
    if (frame == browser->main_frame())
        return "the main frame goes only with its browser";
    // Holds the frame through the handler's callbacks and its removal from the browser.
    CefRefPtr<FrameImpl> keep = frame;
    RemoveDescendants(browser, frame);
    ReleaseContext(browser, frame);
    browser->RemoveFrame(frame->GetIdentifier());
    return std::string();
}

std::string RendererRuntime::TakeFrameId(int64_t id) {
    // insert reports false in .second when the id is already there. Ids are never erased, so a
    // removed frame's id stays taken.
    if (!used_frame_ids_.insert(id).second)
        return "frame id " + std::to_string(id) + " is already used in this process";
    return std::string();
}

void RendererRuntime::ReleaseContext(BrowserImpl *browser, FrameImpl *frame) {
    // An own reference, because set_context(nullptr) drops the frame's and Discard still has to
    // run.
    CefRefPtr<V8ContextImpl> context = frame->context();
    if (!context)
        return;
    tracer_->Trace("OnContextReleased",
                   {{"browser", browser->GetIdentifier()}, {"frame", frame->GetIdentifier()}});
    // Called while the context is still attached and undiscarded, so the handler can use it one
    // last time.
    if (handler_)
        handler_->OnContextReleased(browser, frame, context.get());
    // Detached before it is discarded, so the frame never offers a discarded context. The nodes
    // belong to the same page and go with it.
    frame->set_context(nullptr);
    frame->set_nodes({});
    context->Discard();
}

void RendererRuntime::RemoveDescendants(BrowserImpl *browser, FrameImpl *frame) {
    for (FrameImpl *child : browser->Descendants(frame)) {
        CefRefPtr<FrameImpl> keep = child;
        ReleaseContext(browser, child);
        browser->RemoveFrame(child->GetIdentifier());
    }
}

v8::Local<v8::Context> RendererRuntime::NewContext(std::string *error) {
    // Closed before the names are read, so every context of the process gets the same set of
    // extensions.
    CloseExtensionRegistration();
    std::vector<const char *> names = RegisteredExtensionNames();
    // The configuration only points into |names|, so the vector must live until Context::New has
    // returned.
    v8::ExtensionConfiguration config(static_cast<int>(names.size()), names.data());
    v8::TryCatch try_catch(isolate_);
    v8::Local<v8::Context> context = v8::Context::New(isolate_, &config);
    if (context.IsEmpty()) {
        *error = "the page context could not be made (a script extension failed)";
        return context;
    }
    v8::Context::Scope scope(context);
    v8::Local<v8::Object> global = context->Global();
    // As in the engine's browser of that era, the console's methods belong to
    // the console: called with any other receiver they throw "Illegal invocation".
    v8::Local<v8::FunctionTemplate> console_class = v8::FunctionTemplate::New(isolate_);
    // V8 checks the receiver against this template, so the console object must be an instance of
    // it. A detached call such as const f = console.log; f("x") throws.
    v8::Local<v8::Signature> receiver = v8::Signature::New(isolate_, console_class);
    v8::Local<v8::Object> console =
        console_class->InstanceTemplate()->NewInstance(context).ToLocalChecked();
    for (const char *level : {"log", "info", "warn", "error", "debug"}) {
        v8::Local<v8::Function> function;
        if (v8::FunctionTemplate::New(isolate_, ConsoleCallback,
                                      ToV8String(isolate_, std::string(level)), receiver)
                ->GetFunction(context)
                .ToLocal(&function))
            console->Set(context, ToV8String(isolate_, std::string(level)), function).Check();
    }
    global->Set(context, ToV8String(isolate_, std::string("console")), console).Check();
    // The global object is its own window, so window.x = 1 and a later plain x refer to the same
    // property.
    global->Set(context, ToV8String(isolate_, std::string("window")), global).Check();
    return context;
}

std::string RendererRuntime::Load(const nlohmann::json &command) {
    std::string error;
    // Own references, because the handler and page scripts run below and may remove the frame or
    // browser.
    CefRefPtr<BrowserImpl> browser = FindBrowser(command, &error);
    CefRefPtr<FrameImpl> frame = browser ? FindFrame(browser.get(), command, &error) : nullptr;
    if (!frame)
        return error;
    std::string url = "about:blank", html, script;
    GetString(command, "url", &url);
    bool has_html = GetString(command, "html", &html);
    bool has_script = GetString(command, "script", &script);
    // Equal flags mean both or neither were given. This is tested before the teardown, so a
    // refused load leaves the old page running.
    if (has_html == has_script)
        return "load needs either html or script";
    ParsedPage page;
    if (has_html)
        page = ParseHtml(html);
    else
        page.scripts.push_back(script);

    // The old page goes first: child frames, then the frame's own context.
    RemoveDescendants(browser.get(), frame.get());
    ReleaseContext(browser.get(), frame.get());

    // The old page is already gone here. If this fails the frame has no page, and a later eval is
    // told so.
    v8::Local<v8::Context> local = NewContext(&error);
    if (local.IsEmpty())
        return error;
    CefRefPtr<V8ContextImpl> context = new V8ContextImpl(isolate_, local, frame.get());
    std::vector<CefRefPtr<DOMNodeImpl>> nodes;
    for (ParsedElement &element : page.elements)
        nodes.push_back(new DOMNodeImpl(std::move(element)));
    // Context, url and nodes are all in place before OnContextCreated, so the handler sees the new
    // page whole. It runs before the page's scripts, which can then use what it adds to the global
    // object.
    frame->set_context(context);
    frame->set_url(url);
    frame->set_nodes(std::move(nodes));
    tracer_->Trace("OnContextCreated",
                   {{"browser", browser->GetIdentifier()}, {"frame", frame->GetIdentifier()}});
    if (handler_)
        handler_->OnContextCreated(browser.get(), frame.get(), context.get());
    for (const std::string &code : page.scripts) {
        // A script may navigate or remove its own frame; stop then.
        if (frame->context() != context.get())
            break;
        // A script that throws is reported to the console and the next one still runs.
        RunPageScript(frame.get(), code, url, 0);
    }
    return std::string();
}

void RendererRuntime::RunPageScript(FrameImpl *frame, const CefString &code, const std::string &url,
                                    int line) {
    V8ContextImpl *page = frame->context();
    // The frame may have no page, or one whose context has already been discarded.
    if (!page || !page->IsValid())
        return;
    v8::HandleScope scope(isolate_);
    // The script may replace or remove the page, so |page| is not used after this line; the local
    // handle keeps the context usable for ExceptionText.
    v8::Local<v8::Context> context = page->local();
    v8::Context::Scope context_scope(context);
    v8::TryCatch try_catch(isolate_);
    v8::Local<v8::Value> result;
    if (!RunScript(isolate_, context, ToV8String(isolate_, code), url, line, &result))
        SendConsole(frame, "error", "Uncaught " + ExceptionText(isolate_, context, try_catch));
}

std::string RendererRuntime::Eval(const nlohmann::json &command, nlohmann::json *result) {
    std::string error, code;
    BrowserImpl *browser = FindBrowser(command, &error);
    FrameImpl *frame = browser ? FindFrame(browser, command, &error) : nullptr;
    if (!frame)
        return error;
    if (!GetString(command, "code", &code))
        return "eval needs code";
    V8ContextImpl *page = frame->context();
    if (!page)
        return "the frame has no page";
    v8::Local<v8::Context> context = page->local();
    v8::Context::Scope context_scope(context);
    v8::TryCatch try_catch(isolate_);
    v8::Local<v8::Value> value;
    // A thrown exception is a result, not a failed command: the reply has ok true and an
    // "exception" field. Errors are kept for an eval that could not be run.
    if (!RunScript(isolate_, context, ToV8String(isolate_, code), frame->GetURL().ToString(), 0,
                   &value)) {
        (*result)["exception"] = ExceptionText(isolate_, context, try_catch);
        return std::string();
    }
    // typeof null is "object", so null gets a type of its own. 1 + 1 gives type "number" and value
    // "2"; ({a: 1}) gives "object" and {"a":1}.
    std::string type =
        value->IsNull() ? "null" : ToUtf8(isolate_, context, value->TypeOf(isolate_));
    (*result)["type"] = type;
    (*result)["value"] =
        type == "object" ? ConsoleText(isolate_, context, value) : ToUtf8(isolate_, context, value);
    return std::string();
}

std::string RendererRuntime::Focus(const nlohmann::json &command) {
    std::string error;
    CefRefPtr<BrowserImpl> browser = FindBrowser(command, &error);
    if (!browser)
        return error;
    CefRefPtr<FrameImpl> frame;
    // A missing or null "frame" is allowed and means no frame; one that is present must name a
    // frame of this browser.
    if (command.contains("frame") && !command["frame"].is_null()) {
        frame = FindFrame(browser.get(), command, &error);
        if (!frame)
            return error;
    }
    CefRefPtr<DOMNodeImpl> node;
    std::string node_id;
    // Without a "node" string the handler gets a null node, which tells it that no element has
    // focus.
    if (GetString(command, "node", &node_id)) {
        if (!frame)
            return "focus on a node needs its frame";
        for (const CefRefPtr<DOMNodeImpl> &candidate : frame->nodes()) {
            // With duplicate ids the first match in the frame's node list wins.
            if (candidate->id() == node_id) {
                node = candidate;
                break;
            }
        }
        if (!node)
            return "no element with id \"" + node_id + "\" in frame " +
                   std::to_string(frame->GetIdentifier());
        // Only focus on an element moves the focused frame; a command without a node leaves it as
        // it was.
        browser->set_focused_frame(frame->GetIdentifier());
    }
    nlohmann::json details = {{"browser", browser->GetIdentifier()}, {"node", node_id}};
    if (frame)
        details["frame"] = frame->GetIdentifier();
    tracer_->Trace("OnFocusedNodeChanged", details);
    if (handler_)
        handler_->OnFocusedNodeChanged(browser.get(), frame.get(), node.get());
    return std::string();
}

std::string RendererRuntime::Message(const nlohmann::json &command) {
    std::string error, name;
    CefRefPtr<BrowserImpl> browser = FindBrowser(command, &error);
    if (!browser)
        return error;
    if (!GetString(command, "name", &name))
        return "message needs a name";
    CefRefPtr<ListValueImpl> arguments = new ListValueImpl();
    // Missing "args" count as an empty argument list.
    nlohmann::json args = command.contains("args") ? command["args"] : nlohmann::json::array();
    if (!DecodeArguments(args, arguments.get(), &error))
        return error;
    // Locked only after DecodeArguments has filled the list; from then on the handler can read it
    // but not change it.
    arguments->SetReadOnly();
    CefRefPtr<CefProcessMessage> message = new ProcessMessageImpl(name, arguments);
    tracer_->Trace("OnProcessMessageReceived",
                   {{"browser", browser->GetIdentifier()}, {"name", name}});
    // The host stands in for the browser process, hence PID_BROWSER as the source.
    if (handler_)
        handler_->OnProcessMessageReceived(browser.get(), PID_BROWSER, message);
    return std::string();
}

bool RendererRuntime::SendProcessMessage(int browser_id, const CefString &name,
                                         const ListValueImpl &arguments) {
    std::string name_text = name.ToString();
    nlohmann::json args = EncodeArguments(arguments);
    // Too large for the engine's IPC: this message fails, nothing else does.
    if (orvwire::MessageSize(name_text, args) > orvwire::kMaxMessageSize)
        return false;
    // So false means either an oversized message or a channel that did not accept it.
    return channel_->Send(
        {{"ev", "message"}, {"browser", browser_id}, {"name", name_text}, {"args", args}});
}

void RendererRuntime::SendConsole(FrameImpl *frame, const std::string &level,
                                  const std::string &text) {
    nlohmann::json event = {{"ev", "console"}, {"level", level}, {"text", text}};
    if (frame) {
        event["frame"] = frame->GetIdentifier();
        // A frame cut off from its browser is reported with its own id alone.
        if (BrowserImpl *browser = frame->browser_impl())
            event["browser"] = browser->GetIdentifier();
    }
    channel_->Send(event);
}

}  // namespace orvcef
