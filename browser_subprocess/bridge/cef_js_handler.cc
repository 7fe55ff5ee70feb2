#include "browser_subprocess/bridge/cef_js_handler.h"

#include "browser_subprocess/bridge/cef_js_bridge.h"

namespace zarn_cef {
namespace {

const char kInvalidArguments[] = "Invalid arguments.";
const char kRegisterFailed[] = "Failed to register function.";

// The two natives are declared once, at the top of the wrapper, and the page
// functions close over them: declared inside each arrow function instead, V8's
// optimising compiler crashes after a few thousand calls. Either way page
// script cannot reach them except through TaviCefWebInstance.
//
// call(name, callback) or call(name, argument, callback): the callback is the
// last argument. A call that cannot be sent as it stands (no name, no
// callback, an argument JSON has no text for) throws a TypeError naming the
// argument, instead of going nowhere. Written for the shipped engine's older
// script engine: arrow functions and const, nothing newer.
const char kScript[] =
    "var TaviCefWebInstance = {};\n"
    "(() => {\n"
    "  native function call();\n"
    "  native function register();\n"
    "  const kind = (value) => value === null || value === undefined ? String(value) :\n"
    "      (/^[aeiou]/.test(typeof value) ? 'an ' : 'a ') + typeof value;\n"
    "  TaviCefWebInstance.call = (functionName, arg1, arg2) => {\n"
    "    if (typeof functionName !== 'string') {\n"
    "      throw new TypeError('TaviCefWebInstance.call: the function name (argument 1) is ' +\n"
    "                          kind(functionName) + ', not a string');\n"
    "    }\n"
    "    if (arg2 === undefined && typeof arg1 === 'function') {\n"
    "      return call(functionName, arg1);\n"
    "    }\n"
    "    const failure = 'TaviCefWebInstance.call(\\'' + functionName + '\\'): ';\n"
    "    if (arg2 === undefined) {\n"
    "      throw new TypeError(failure + 'no callback: the last argument must be a function');\n"
    "    }\n"
    "    if (typeof arg2 !== 'function') {\n"
    "      throw new TypeError(failure + 'the callback (argument 3) is ' + kind(arg2) +\n"
    "                          ', not a function');\n"
    "    }\n"
    "    const jsonString = JSON.stringify(arg1);\n"
    "    if (typeof jsonString !== 'string') {\n"
    "      throw new TypeError(failure + 'the argument (argument 2) is ' + kind(arg1) +\n"
    "                          ', which has no JSON text');\n"
    "    }\n"
    "    return call(functionName, jsonString, arg2);\n"
    "  };\n"
    "  TaviCefWebInstance.register = (functionName, callback) => {\n"
    "    return register(functionName, callback);\n"
    "  };\n"
    "})();\n";

}  // namespace

const char kJSExtensionName[] = "v8/extern";

const char *GetJSExtensionScript() {
    return kScript;
}

std::string MakeCallFailureText(const std::string &function_name) {
    // The name is page input: it goes in as text, never as a format, whatever its length.
    return "Failed to call function " + function_name + ".";
}

CefJSHandler::CefJSHandler() = default;

void CefJSHandler::AttachBridge(std::shared_ptr<CefJSBridge> bridge) {
    this->bridge = std::move(bridge);
}

bool CefJSHandler::Execute(const CefString &name, CefRefPtr<CefV8Value> /*object*/,
                           const CefV8ValueList &arguments, CefRefPtr<CefV8Value> & /*retval*/,
                           CefString &exception) {
    if (name == "call")
        return Call(arguments, exception);
    if (name == "register")
        return Register(arguments, exception);
    return false;
}

bool CefJSHandler::Call(const CefV8ValueList &arguments, CefString &exception) {
    // Every refusal is handled, so that the engine throws its text in the
    // page: a call never goes nowhere without a word.
    if (arguments.size() < 2) {
        exception = kInvalidArguments;
        return true;
    }
    const CefRefPtr<CefV8Value> &first = arguments[0];
    const CefRefPtr<CefV8Value> &second = arguments[1];
    CefString function_name = first->GetStringValue();
    CefString argument_text = "{}";
    CefRefPtr<CefV8Value> callback;
    if (first->IsString() && second->IsFunction()) {
        callback = second;
    } else if (first->IsString() && second->IsString() && arguments.size() > 2 &&
               arguments[2]->IsFunction()) {
        argument_text = second->GetStringValue();
        callback = arguments[2];
    } else {
        exception = kInvalidArguments;
        return true;
    }
    if (!bridge || !bridge->CallNativeFunction(function_name, argument_text, callback))
        exception = MakeCallFailureText(function_name.ToString());
    return true;
}

bool CefJSHandler::Register(const CefV8ValueList &arguments, CefString &exception) {
    // A refusal is not handled: the engine drops its text and the page gets
    // undefined, and a second registration of a name stays without effect.
    if (arguments.size() < 2 || !arguments[0]->IsString() || !arguments[1]->IsFunction()) {
        exception = kInvalidArguments;
        return false;
    }
    if (bridge && bridge->RegisterPageFunction(arguments[0]->GetStringValue(), arguments[1]))
        return true;
    exception = kRegisterFailed;
    return false;
}

}  // namespace zarn_cef
