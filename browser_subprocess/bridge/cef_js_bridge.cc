#include "browser_subprocess/bridge/cef_js_bridge.h"

#include <limits>
#include <string>

#include "browser_subprocess/bridge/js_bridge_messages.h"
#include "browser_subprocess/bridge/message_size.h"
#include "browser_subprocess/bridge/page_console.h"
#include "browser_subprocess/bridge/page_function_answer.h"
#include "include/cef_browser.h"
#include "include/cef_process_message.h"
#include "include/cef_task.h"

namespace zarn_cef {
namespace {

// Hands a call that could not be sent its failure: the callback runs later,
// as for an answer, with (false, the reason).
class FailedCallTask : public CefTask {
public:
    FailedCallTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback,
                   const std::string &reason)
        : context(context), callback(callback), reason(reason) {}

    void Execute() override {
        if (!context->IsValid() || !context->Enter())
            return;
        CefV8ValueList arguments;
        arguments.push_back(CefV8Value::CreateBool(false));
        arguments.push_back(CefV8Value::CreateString(reason));
        callback->ExecuteFunction(nullptr, arguments);
        context->Exit();
    }

private:
    CefRefPtr<CefV8Context> context;
    CefRefPtr<CefV8Value> callback;
    CefString reason;

    IMPLEMENT_REFCOUNTING(FailedCallTask);
    DISALLOW_COPY_AND_ASSIGN(FailedCallTask);
};

void ReportFailedCall(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback,
                      const std::string &reason) {
    CefRefPtr<CefTask> task = new FailedCallTask(context, callback, reason);
    if (!CefPostTask(TID_RENDERER, task))
        task->Execute();
}

// The callable member |name| of the context's global JSON object, or none
// when the page removed or replaced it with something else.
CefRefPtr<CefV8Value> GetJsonFunction(CefRefPtr<CefV8Value> json, const char *name) {
    if (!json || !json->IsObject())
        return nullptr;
    CefRefPtr<CefV8Value> function = json->GetValue(name);
    return function && function->IsFunction() ? function : nullptr;
}

CefRefPtr<CefV8Value> GetGlobalJson(CefRefPtr<CefV8Context> context) {
    CefRefPtr<CefV8Value> global = context->GetGlobal();
    return global ? global->GetValue("JSON") : nullptr;
}

// Calls |function| without a receiver with one argument.
CefRefPtr<CefV8Value> CallWith(CefRefPtr<CefV8Value> function, CefRefPtr<CefV8Value> argument) {
    CefV8ValueList arguments;
    arguments.push_back(argument);
    return function->ExecuteFunction(nullptr, arguments);
}

// The page's JSON.parse of |text|, or undefined when it fails: the engine
// would not run a function given the empty result as an argument.
CefRefPtr<CefV8Value> ParseOrUndefined(CefRefPtr<CefV8Value> parse, const CefString &text) {
    CefRefPtr<CefV8Value> value = CallWith(parse, CefV8Value::CreateString(text));
    return value ? value : CefV8Value::CreateUndefined();
}

}  // namespace

CefJSBridge::CefJSBridge() : next_call_id(0) {}

bool CefJSBridge::CallNativeFunction(const CefString &function_name, const CefString &argument_text,
                                     CefRefPtr<CefV8Value> callback) {
    // Only after 2^32 calls without an answer could an id come round again.
    if (pending_calls.count(next_call_id) != 0)
        return false;

    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
    if (!browser)
        return false;

    // Too large for one process message: this call fails alone, and takes no id.
    const size_t size = MessageBytes(function_name, argument_text);
    if (size > kMaxMessageBytes) {
        ReportFailedCall(context, callback,
                         "the call of '" + function_name.ToString() + "' was not sent: it is " +
                             std::to_string(size) + " bytes as a message, more than the " +
                             std::to_string(kMaxMessageBytes) + " a process message may carry");
        return true;
    }

    namespace msg = bridge_messages;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(msg::kCallCppFunction);
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetString(msg::call_cpp_function::kFunctionName, function_name);
    args->SetString(msg::call_cpp_function::kArgument, argument_text);
    args->SetInt(msg::call_cpp_function::kCallId, next_call_id);

    const int32 call_id = next_call_id;
    // Parenthesised: <windows.h> may define max and min as macros.
    next_call_id = next_call_id == (std::numeric_limits<int32>::max)()
                       ? (std::numeric_limits<int32>::min)()
                       : next_call_id + 1;
    pending_calls[call_id] = PendingCall(context, callback);

    if (!browser->SendProcessMessage(PID_BROWSER, message)) {
        // No answer can come for a message that did not go.
        pending_calls.erase(call_id);
        ReportFailedCall(context, callback,
                         "the call of '" + function_name.ToString() + "' could not be sent");
    }
    return true;
}

void CefJSBridge::SetNextCallId(int32 call_id) {
    next_call_id = call_id;
}

bool CefJSBridge::DeliverNativeResult(int call_id, bool status, const CefString &result_text) {
    auto it = pending_calls.find(call_id);
    if (it == pending_calls.end())
        return false;
    // Own references: the callback may start new calls while it runs.
    CefRefPtr<CefV8Context> context = it->second.first;
    CefRefPtr<CefV8Value> callback = it->second.second;
    if (!context || !callback)
        return false;
    if (!context->Enter()) {
        // The context is gone; no answer can ever reach this callback.
        pending_calls.erase(call_id);
        return false;
    }

    CefV8ValueList arguments;
    arguments.push_back(CefV8Value::CreateBool(status));
    CefRefPtr<CefV8Value> parse = GetJsonFunction(GetGlobalJson(context), "parse");
    if (!parse) {
        // The page took JSON.parse away: the answer cannot be delivered.
        context->Exit();
        pending_calls.erase(call_id);
        return false;
    }
    arguments.push_back(ParseOrUndefined(parse, result_text));
    callback->ExecuteFunction(nullptr, arguments);
    context->Exit();

    pending_calls.erase(call_id);
    return true;
}

bool CefJSBridge::RegisterPageFunction(const CefString &function_name,
                                       CefRefPtr<CefV8Value> function) {
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    CefRefPtr<CefFrame> frame = context ? context->GetFrame() : nullptr;
    if (!frame)
        return false;
    PageFunctionKey key(function_name, frame->GetIdentifier());
    if (page_functions.count(key) != 0)
        return false;
    page_functions[key] = function;
    return true;
}

bool CefJSBridge::InvokePageFunction(const CefString &function_name, const CefString &argument_text,
                                     CefRefPtr<CefFrame> frame, int answer_id) {
    if (!frame)
        return false;
    auto it = page_functions.find(PageFunctionKey(function_name, frame->GetIdentifier()));
    if (it == page_functions.end())
        return false;
    CefRefPtr<CefV8Context> context = frame->GetV8Context();
    CefRefPtr<CefV8Value> function = it->second;
    if (!context || !function)
        return false;
    if (!context->Enter())
        return false;

    // Looked up before the page function runs, which could replace them.
    CefRefPtr<CefV8Value> json = GetGlobalJson(context);
    CefRefPtr<CefV8Value> parse = GetJsonFunction(json, "parse");
    CefRefPtr<CefV8Value> stringify = GetJsonFunction(json, "stringify");
    if (!parse || !stringify) {
        context->Exit();
        return false;
    }

    CefRefPtr<PageFunctionAnswer> answer =
        new PageFunctionAnswer(context, stringify, function_name, answer_id);
    answer->Answer(CallWith(function, ParseOrUndefined(parse, argument_text)));
    context->Exit();
    return true;
}

void CefJSBridge::DropPendingCallsOfFrame(CefRefPtr<CefFrame> frame) {
    if (!frame)
        return;
    // Told on the page's console before they go, so that calls the page
    // makes from its console still go with the page.
    CefRefPtr<CefV8Context> released = frame->GetV8Context();
    size_t waiting = 0;
    for (const auto &entry : pending_calls) {
        CefRefPtr<CefV8Context> recorded = entry.second.first;
        if (released && recorded && recorded->IsSame(released))
            ++waiting;
    }
    if (waiting > 0)
        WriteToPageConsole(released, "warn",
                           std::to_string(waiting) + (waiting == 1 ? " call" : " calls") +
                               " still waiting for an answer dropped as the page goes away");
    for (auto it = pending_calls.begin(); it != pending_calls.end();) {
        CefRefPtr<CefV8Context> released = frame->GetV8Context();
        CefRefPtr<CefV8Context> recorded = it->second.first;
        if (released && recorded && recorded->IsSame(released))
            it = pending_calls.erase(it);
        else
            ++it;
    }
}

void CefJSBridge::DropPageFunctionsOfFrame(CefRefPtr<CefFrame> frame) {
    if (!frame)
        return;
    CefRefPtr<CefBrowser> browser = frame->GetBrowser();
    CefRefPtr<CefV8Context> released = frame->GetV8Context();
    if (!browser || !released)
        return;
    for (auto it = page_functions.begin(); it != page_functions.end();) {
        CefRefPtr<CefFrame> owner = browser->GetFrame(it->first.second);
        CefRefPtr<CefV8Context> context = owner ? owner->GetV8Context() : nullptr;
        if (context && context->IsSame(released))
            it = page_functions.erase(it);
        else
            ++it;
    }
}

}  // namespace zarn_cef
