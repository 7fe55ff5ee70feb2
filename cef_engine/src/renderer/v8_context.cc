/*
 * Ties a V8 context and an engine object together in both directions: the object holds the context
 * in a global handle, and an embedder slot of the context points back at the object. From and
 * Current follow the slot from V8 to the object, and Eval compiles and runs script inside the
 * context. Discard cuts the link from both sides, after which IsValid is false.
 */
#include "src/renderer/v8_context.h"

#include "src/renderer/browser.h"
#include "src/renderer/runtime.h"
#include "src/renderer/v8_util.h"
#include "src/renderer/v8_value.h"

namespace orvcef {

V8ContextImpl::V8ContextImpl(v8::Isolate *isolate, v8::Local<v8::Context> context, FrameImpl *frame)
    : isolate_(isolate), context_(isolate, context), frame_(frame) {
    context->SetAlignedPointerInEmbedderData(kContextEmbedderSlot, this);
    // The context is tracked with itself as owner, so DropAll(this) reaches it along with the
    // values made in it.
    Track(this);
}

V8ContextImpl::~V8ContextImpl() {
    Untrack();
    context_.Reset();
}

V8ContextImpl *V8ContextImpl::From(v8::Local<v8::Context> context) {
    // A context set up elsewhere may have fewer fields; slot 1 exists only when the count is 2 or
    // more.
    if (context.IsEmpty() || context->GetNumberOfEmbedderDataFields() <= kContextEmbedderSlot)
        return nullptr;
    return static_cast<V8ContextImpl *>(
        context->GetAlignedPointerFromEmbedderData(kContextEmbedderSlot));
}

V8ContextImpl *V8ContextImpl::Current() {
    RendererRuntime *runtime = RendererRuntime::Current();
    if (!runtime || !runtime->isolate()->InContext())
        return nullptr;
    // GetCurrentContext makes a local handle, which needs a scope; the pointer returned is no
    // handle and outlives it.
    v8::HandleScope scope(runtime->isolate());
    return From(runtime->isolate()->GetCurrentContext());
}

v8::Local<v8::Context> V8ContextImpl::local() const {
    if (context_.IsEmpty())
        return v8::Local<v8::Context>();
    return context_.Get(isolate_);
}

FrameImpl *V8ContextImpl::frame() const {
    return static_cast<FrameImpl *>(frame_.get());
}

void V8ContextImpl::Discard() {
    // This normally calls DropHandle on the context too; the call below then finds an empty handle
    // and returns.
    TrackedHandle::DropAll(this);
    DropHandle();
    frame_ = nullptr;
    functions_.clear();
}

void V8ContextImpl::DropHandle() {
    if (context_.IsEmpty())
        return;
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Context> context = context_.Get(isolate_);
    // Each Enter still open is undone, or V8 would keep the context on its entered stack: after
    // two Enter calls and one Exit, one round runs here.
    while (enter_count_ > 0) {
        context->Exit();
        --enter_count_;
    }
    // Script elsewhere can keep the V8 context alive, and From must give null for it from now on.
    context->SetAlignedPointerInEmbedderData(kContextEmbedderSlot, nullptr);
    context_.Reset();
}

NativeFunctionData *V8ContextImpl::AddFunctionData(CefRefPtr<CefV8Handler> handler,
                                                   const CefString &name) {
    // Each record has its own allocation, so the address handed out stays the same when the vector
    // grows.
    functions_.push_back(std::make_unique<NativeFunctionData>(NativeFunctionData{handler, name}));
    return functions_.back().get();
}

bool V8ContextImpl::IsValid() {
    return !context_.IsEmpty();
}

CefRefPtr<CefBrowser> V8ContextImpl::GetBrowser() {
    FrameImpl *f = frame();
    return f && IsValid() ? f->GetBrowser() : nullptr;
}

CefRefPtr<CefFrame> V8ContextImpl::GetFrame() {
    return IsValid() ? frame_ : nullptr;
}

CefRefPtr<CefV8Value> V8ContextImpl::GetGlobal() {
    if (!IsValid())
        return nullptr;
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Context> context = local();
    return V8ValueImpl::Wrap(isolate_, context, context->Global()).get();
}

bool V8ContextImpl::Enter() {
    if (!IsValid())
        return false;
    v8::HandleScope scope(isolate_);
    local()->Enter();
    ++enter_count_;
    return true;
}

bool V8ContextImpl::Exit() {
    // An Exit without an Enter of this object is refused, so the count cannot fall below zero.
    if (!IsValid() || enter_count_ == 0)
        return false;
    v8::HandleScope scope(isolate_);
    local()->Exit();
    --enter_count_;
    return true;
}

bool V8ContextImpl::Eval(const CefString &code, CefRefPtr<CefV8Value> &retval,
                         CefRefPtr<CefV8Exception> &exception) {
    // Both outputs are cleared first, so a failed call leaves nothing from an earlier one.
    retval = nullptr;
    exception = nullptr;
    if (!IsValid())
        return false;
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Context> context = local();
    v8::Context::Scope context_scope(context);
    v8::TryCatch try_catch(isolate_);
    v8::Local<v8::Value> result;
    FrameImpl *f = frame();
    std::string url = f ? f->GetURL().ToString() : std::string();
    if (!RunScript(isolate_, context, ToV8String(isolate_, code), url, 0, &result)) {
        exception = MakeException(isolate_, context, try_catch);
        return false;
    }
    retval = V8ValueImpl::Wrap(isolate_, context, result).get();
    return true;
}

bool RunScript(v8::Isolate *isolate, v8::Local<v8::Context> context, v8::Local<v8::String> source,
               const std::string &url, int start_line, v8::Local<v8::Value> *result) {
    v8::ScriptOrigin origin(isolate, ToV8String(isolate, url), start_line);
    v8::Local<v8::Script> script;
    // A syntax error gives an empty handle here, just as a throw does in Run, so both end as
    // false.
    if (!v8::Script::Compile(context, source, &origin).ToLocal(&script))
        return false;
    return script->Run(context).ToLocal(result);
}

}  // namespace orvcef

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
    return orvcef::V8ContextImpl::Current();
}

CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() {
    orvcef::RendererRuntime *runtime = orvcef::RendererRuntime::Current();
    if (!runtime || !runtime->isolate()->InContext())
        return nullptr;
    v8::HandleScope scope(runtime->isolate());
    return orvcef::V8ContextImpl::From(runtime->isolate()->GetEnteredOrMicrotaskContext());
}

bool CefV8Context::InContext() {
    return GetCurrentContext().get() != nullptr;
}

CefRefPtr<CefV8StackTrace> CefV8StackTrace::GetCurrent(int /*frame_limit*/) {
    return nullptr;
}
