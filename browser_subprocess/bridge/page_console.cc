/*
 * Enters the given context, looks up the method on the page's own console object and calls it with
 * the values; the text overload wraps its one line in a list and takes the same path.
 */
#include "browser_subprocess/bridge/page_console.h"

namespace zarn_cef {

void WriteToPageConsole(CefRefPtr<CefV8Context> context, const char *level,
                        const CefV8ValueList &values) {
    if (!context || !context->IsValid() || !context->Enter())
        return;
    CefRefPtr<CefV8Value> global = context->GetGlobal();
    CefRefPtr<CefV8Value> console = global ? global->GetValue("console") : nullptr;
    CefRefPtr<CefV8Value> method =
        console && console->IsObject() ? console->GetValue(level) : nullptr;
    // With the console as receiver: older engines throw for a console method
    // called on anything else.
    if (method && method->IsFunction())
        method->ExecuteFunction(console, values);
    // Balances the Enter in the first test, so every path past that test must come through here,
    // also when no method was found.
    context->Exit();
}

void WriteToPageConsole(CefRefPtr<CefV8Context> context, const char *level,
                        const std::string &text) {
    CefV8ValueList values;
    values.push_back(CefV8Value::CreateString("TaviCefWebInstance: " + text));
    WriteToPageConsole(context, level, values);
}

}  // namespace zarn_cef
