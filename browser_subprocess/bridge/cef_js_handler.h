// The native side of the page object TaviCefWebInstance: the extension
// "v8/extern" routes its two native functions, "call" and "register", here;
// the handler checks the page's arguments and hands the request to the
// process's CefJSBridge.
#ifndef BROWSER_SUBPROCESS_BRIDGE_CEF_JS_HANDLER_H_
#define BROWSER_SUBPROCESS_BRIDGE_CEF_JS_HANDLER_H_

#include <memory>
#include <string>

#include "include/cef_v8.h"

namespace zarn_cef {

class CefJSBridge;

// Name and script of the extension that defines TaviCefWebInstance in every page.
extern const char kJSExtensionName[];
const char *GetJSExtensionScript();

// The exception text of a call the bridge refuses.
std::string MakeCallFailureText(const std::string &function_name);

class CefJSHandler : public CefV8Handler {
public:
    CefJSHandler();

    void AttachBridge(std::shared_ptr<CefJSBridge> bridge);

    // "call": (name, callback) or (name, JSON text, callback). Always handled:
    // a refused call returns true with |exception| set, which the engine
    // throws in the page as an Error ("Invalid arguments.", "Failed to call
    // function NAME.").
    // "register": (name, function). A refused registration returns false with
    // |exception| set; the engine throws only for a handled call, so the page
    // gets undefined, as for an accepted one.
    bool Execute(const CefString &name, CefRefPtr<CefV8Value> object,
                 const CefV8ValueList &arguments, CefRefPtr<CefV8Value> &retval,
                 CefString &exception) override;

private:
    bool Call(const CefV8ValueList &arguments, CefString &exception);
    bool Register(const CefV8ValueList &arguments, CefString &exception);

    std::shared_ptr<CefJSBridge> bridge;

    IMPLEMENT_REFCOUNTING(CefJSHandler);
    DISALLOW_COPY_AND_ASSIGN(CefJSHandler);
};

}  // namespace zarn_cef

#endif  // BROWSER_SUBPROCESS_BRIDGE_CEF_JS_HANDLER_H_
