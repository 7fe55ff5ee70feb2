// The render process's memory of the page-to-native bridge: the counter for
// call ids, the page callbacks waiting for the browser process's answer, and
// the page functions the browser process may call. One per render process,
// shared by ClientApp and CefJSHandler. Renderer thread only.
#ifndef BROWSER_SUBPROCESS_BRIDGE_CEF_JS_BRIDGE_H_
#define BROWSER_SUBPROCESS_BRIDGE_CEF_JS_BRIDGE_H_

#include <map>
#include <utility>

#include "include/cef_frame.h"
#include "include/cef_v8.h"

namespace zarn_cef {

class CefJSBridge {
public:
    CefJSBridge();

    // Sends "CallCppFunction" for the page's call and remembers |callback|
    // with the current script context. False, with nothing sent, when the id
    // it would use is still waiting for its answer. A call too large for one
    // process message, or one the engine does not send, fails alone: its
    // callback gets (false, the reason) later, as for an answer.
    bool CallNativeFunction(const CefString &function_name, const CefString &argument_text,
                            CefRefPtr<CefV8Value> callback);
    // Where the next call's id comes from. For tests: the ids reach the end
    // of their range without 2^31 calls.
    void SetNextCallId(int32 call_id);
    // Runs the callback waiting for |call_id| with (status, JSON.parse(result))
    // and forgets the id. False when nothing waits for it.
    bool DeliverNativeResult(int call_id, bool status, const CefString &result_text);

    // Records |function| under its name for the frame of the current script
    // context. False when that frame already has a function with this name.
    bool RegisterPageFunction(const CefString &function_name, CefRefPtr<CefV8Value> function);
    // Calls the page function registered under |function_name| in |frame| with
    // JSON.parse(argument); an object result is answered with
    // "ExecuteCppCallback" (JSON text, |answer_id|), a thenable one when it
    // settles (page_function_answer.h). False when nothing ran.
    bool InvokePageFunction(const CefString &function_name, const CefString &argument_text,
                            CefRefPtr<CefFrame> frame, int answer_id);

    // The frame's script context goes away: forget the calls it made (the
    // page's console tells how many were still waiting), then the functions
    // it registered.
    void DropPendingCallsOfFrame(CefRefPtr<CefFrame> frame);
    void DropPageFunctionsOfFrame(CefRefPtr<CefFrame> frame);

private:
    typedef std::pair<CefRefPtr<CefV8Context>, CefRefPtr<CefV8Value>> PendingCall;
    typedef std::pair<CefString, int64> PageFunctionKey;

    // Id of the next call sent; wraps from the largest to the smallest int.
    int32 next_call_id;
    std::map<int32, PendingCall> pending_calls;
    // Ordered by name (empty first, then code unit order), then frame id.
    std::map<PageFunctionKey, CefRefPtr<CefV8Value>> page_functions;

    DISALLOW_COPY_AND_ASSIGN(CefJSBridge);
};

}  // namespace zarn_cef

#endif  // BROWSER_SUBPROCESS_BRIDGE_CEF_JS_BRIDGE_H_
