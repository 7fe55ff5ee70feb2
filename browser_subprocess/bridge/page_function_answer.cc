/*
 * Turns the result of a page function into a message for the browser process, at most one for each
 * Answer call. Answer sends a plain object straight away, but gives a thenable two native
 * functions that lead back to Settle. Each of those functions holds a reference to the answer
 * object, which keeps it alive until the engine drops them. SendObject does the stringifying, the
 * size check and the sending for both paths.
 */
#include "browser_subprocess/bridge/page_function_answer.h"

#include <string>

#include "browser_subprocess/bridge/js_bridge_messages.h"
#include "browser_subprocess/bridge/message_size.h"
#include "browser_subprocess/bridge/page_console.h"
#include "include/cef_browser.h"
#include "include/cef_process_message.h"

namespace zarn_cef {

// One of the two functions handed to the thenable's "then".
class PageFunctionAnswer::SettleHandler : public CefV8Handler {
public:
    SettleHandler(CefRefPtr<PageFunctionAnswer> answer, bool fulfils)
        : answer(answer), fulfils(fulfils) {}

    bool Execute(const CefString & /*name*/, CefRefPtr<CefV8Value> /*object*/,
                 const CefV8ValueList &arguments, CefRefPtr<CefV8Value> & /*retval*/,
                 CefString & /*exception*/) override {
        // A settle function called without arguments settles with undefined: SendObject ignores
        // that value, while a rejection prints it.
        answer->Settle(fulfils, arguments.empty() ? CefV8Value::CreateUndefined() : arguments[0]);
        return true;
    }

private:
    CefRefPtr<PageFunctionAnswer> answer;
    bool fulfils;

    IMPLEMENT_REFCOUNTING(SettleHandler);
    DISALLOW_COPY_AND_ASSIGN(SettleHandler);
};

PageFunctionAnswer::PageFunctionAnswer(CefRefPtr<CefV8Context> context,
                                       CefRefPtr<CefV8Value> stringify,
                                       const CefString &function_name, int answer_id)
    : context(context),
      stringify(stringify),
      function_name(function_name),
      answer_id(answer_id),
      settled(false) {}

void PageFunctionAnswer::Answer(CefRefPtr<CefV8Value> result) {
    if (!result || !result->IsObject())
        return;
    CefRefPtr<CefV8Value> then = result->GetValue("then");
    if (!then || !then->IsFunction()) {
        // The caller has already entered the context, so this path enters nothing, whereas Settle
        // has to do it itself.
        SendObject(context, result);
        return;
    }
    CefV8ValueList settle;
    settle.push_back(CefV8Value::CreateFunction("", new SettleHandler(this, true)));
    settle.push_back(CefV8Value::CreateFunction("", new SettleHandler(this, false)));
    if (!settle[0] || !settle[1])
        return;
    // A "then" that throws is shown on the page's console by the engine, as
    // for a page function that throws.
    then->ExecuteFunction(result, settle);
}

void PageFunctionAnswer::Settle(bool fulfilled, CefRefPtr<CefV8Value> value) {
    if (settled)
        return;
    // Set before any page code can run: stringify may call a toJSON method of the page, and that
    // could call a settle function again.
    settled = true;
    // Nothing is needed after this: the page's objects are let go at once,
    // whenever the engine drops the two functions.
    CefRefPtr<CefV8Context> page = context;
    // The local copy keeps the context usable for the rest of this call. If it is no longer valid,
    // the settlement is dropped without a message or a console line, but the references are still
    // let go.
    context = nullptr;
    if (page->IsValid() && page->Enter()) {
        if (fulfilled) {
            SendObject(page, value);
        } else {
            CefV8ValueList line;
            line.push_back(CefV8Value::CreateString("Uncaught"));
            line.push_back(value);
            WriteToPageConsole(page, "error", line);
        }
        page->Exit();
    }
    // Cleared last, because SendObject above still calls it.
    stringify = nullptr;
}

void PageFunctionAnswer::SendObject(CefRefPtr<CefV8Context> page, CefRefPtr<CefV8Value> value) {
    // A promise fulfilled with 5 or a string ends here, without any message.
    if (!value || !value->IsObject())
        return;
    CefV8ValueList arguments;
    arguments.push_back(value);
    // JSON.stringify gives undefined (no text) for a function, for example.
    CefRefPtr<CefV8Value> text = stringify->ExecuteFunction(nullptr, arguments);
    CefRefPtr<CefBrowser> browser = page->GetBrowser();
    if (!text || !text->IsString() || !browser)
        return;
    const CefString json = text->GetStringValue();
    const size_t size = MessageBytes(json, CefString());
    // A message of exactly the limit still goes out. A larger one leaves only the console warning,
    // and the browser process is told nothing from here.
    if (size > kMaxMessageBytes) {
        WriteToPageConsole(page, "warn",
                           "the answer of page function '" + function_name.ToString() + "' is " +
                               std::to_string(size) + " bytes as a message, more than the " +
                               std::to_string(kMaxMessageBytes) +
                               " a process message may carry; it was not sent");
        return;
    }
    namespace msg = bridge_messages;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(msg::kExecuteCppCallback);
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetString(msg::execute_cpp_callback::kResult, json);
    args->SetInt(msg::execute_cpp_callback::kAnswerId, answer_id);
    browser->SendProcessMessage(PID_BROWSER, message);
}

}  // namespace zarn_cef
