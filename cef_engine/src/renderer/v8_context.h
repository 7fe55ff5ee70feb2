// CefV8Context on top of a V8 context: one per page of a frame.
#ifndef ORVCEF_RENDERER_V8_CONTEXT_H_
#define ORVCEF_RENDERER_V8_CONTEXT_H_

#include <v8.h>

#include <memory>
#include <string>
#include <vector>

#include "include/cef_v8.h"
#include "src/renderer/tracked_handle.h"

namespace orvcef {

class FrameImpl;

// Embedder data slot of a V8 context that points at its V8ContextImpl.
inline constexpr int kContextEmbedderSlot = 1;

// Compiles and runs |source| in |context|; false when it threw (the caller's
// TryCatch holds the exception).
bool RunScript(v8::Isolate *isolate, v8::Local<v8::Context> context, v8::Local<v8::String> source,
               const std::string &url, int start_line, v8::Local<v8::Value> *result);

// Native state of a function made with CefV8Value::CreateFunction.
struct NativeFunctionData {
    CefRefPtr<CefV8Handler> handler;
    CefString name;
};

class V8ContextImpl : public CefV8Context, public TrackedHandle {
public:
    V8ContextImpl(v8::Isolate *isolate, v8::Local<v8::Context> context, FrameImpl *frame);
    ~V8ContextImpl() override;

    // The engine object of a V8 context, or null for a released or foreign one.
    static V8ContextImpl *From(v8::Local<v8::Context> context);
    // The engine object of the isolate's current context, or null.
    static V8ContextImpl *Current();

    // Empty once released.
    v8::Local<v8::Context> local() const;
    v8::Isolate *isolate() const { return isolate_; }
    FrameImpl *frame() const;
    // Ends the context: every value made in it becomes invalid.
    void Discard();
    NativeFunctionData *AddFunctionData(CefRefPtr<CefV8Handler> handler, const CefString &name);

    bool IsValid() override;
    CefRefPtr<CefBrowser> GetBrowser() override;
    CefRefPtr<CefFrame> GetFrame() override;
    CefRefPtr<CefV8Value> GetGlobal() override;
    bool Enter() override;
    bool Exit() override;
    bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }
    bool Eval(const CefString &code, CefRefPtr<CefV8Value> &retval,
              CefRefPtr<CefV8Exception> &exception) override;

private:
    void DropHandle() override;

    v8::Isolate *isolate_;
    v8::Global<v8::Context> context_;
    CefRefPtr<CefFrame> frame_;
    int enter_count_ = 0;
    std::vector<std::unique_ptr<NativeFunctionData>> functions_;
    IMPLEMENT_REFCOUNTING(V8ContextImpl);
};

}  // namespace orvcef

#endif  // ORVCEF_RENDERER_V8_CONTEXT_H_
