// The application object of orvbrowser: the engine's application, browser
// process handler and render process handler in one reference-counted object.
#ifndef BROWSER_SUBPROCESS_CLIENT_APP_H_
#define BROWSER_SUBPROCESS_CLIENT_APP_H_

#include <memory>
#include <vector>

#include "include/cef_app.h"

namespace zarn_cef {

// Render-side state of the page-to-native bridge (bridge/).
class CefJSBridge;

class ClientApp : public CefApp, public CefBrowserProcessHandler, public CefRenderProcessHandler {
public:
    ClientApp();

    // CefApp
    // Browser process only: the engine switches the terminal runs with.
    void OnBeforeCommandLineProcessing(const CefString &process_type,
                                       CefRefPtr<CefCommandLine> command_line) override;
    // Remembers "http" and "https" as the schemes that may keep cookies.
    void OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) override;
    CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() override;
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override;
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override;

    // CefBrowserProcessHandler
    // Hands the remembered schemes to the global cookie manager.
    void OnContextInitialized() override;
    CefRefPtr<CefPrintHandler> GetPrintHandler() override;

    // CefRenderProcessHandler (the bridge's callbacks: client_app_render.cc)
    // Registers the extension "v8/extern" that gives pages TaviCefWebInstance.
    void OnWebKitInitialized() override;
    void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
    CefRefPtr<CefLoadHandler> GetLoadHandler() override;
    // Forgets the frame's pending calls and page functions.
    void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context) override;
    // Sends "FocusedNodeChanged" when the focused node's editability changes.
    void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefDOMNode> node) override;
    // Hands "ExecuteJsCallback" and "CallJsFunction" to the bridge. Always
    // false, also for the messages it handled.
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                  CefRefPtr<CefProcessMessage> message) override;

protected:
    ~ClientApp() override;

    // The process's bridge, once a render callback has made it.
    CefJSBridge *bridge() const { return js_bridge.get(); }

private:
    // Creates the process's one bridge the first time it is needed.
    void EnsureBridge();

    std::shared_ptr<CefJSBridge> js_bridge;
    std::vector<CefString> cookieable_schemes;
    bool last_node_editable;

    IMPLEMENT_REFCOUNTING(ClientApp);
    DISALLOW_COPY_AND_ASSIGN(ClientApp);
};

}  // namespace zarn_cef

#endif  // BROWSER_SUBPROCESS_CLIENT_APP_H_
