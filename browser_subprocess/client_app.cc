/*
 * Acts as its own browser-process and render-process handler, and carries the list of cookie
 * schemes from registration to the cookie manager. OnRegisterCustomSchemes fills the list that
 * OnContextInitialized reads, so it has to run first.
 */
#include "browser_subprocess/client_app.h"

#include "include/cef_cookie.h"

namespace zarn_cef {

// Starting at false means that a first focus on a non-editable node sends nothing, since
// OnFocusedNodeChanged reports only changes.
ClientApp::ClientApp() : last_node_editable(false) {}

ClientApp::~ClientApp() = default;

void ClientApp::OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) {
    // No custom scheme: the standard web schemes are the cookie-keeping ones.
    cookieable_schemes.push_back("http");
    cookieable_schemes.push_back("https");
}

CefRefPtr<CefResourceBundleHandler> ClientApp::GetResourceBundleHandler() {
    return nullptr;
}

CefRefPtr<CefBrowserProcessHandler> ClientApp::GetBrowserProcessHandler() {
    return this;
}

CefRefPtr<CefRenderProcessHandler> ClientApp::GetRenderProcessHandler() {
    return this;
}

void ClientApp::OnContextInitialized() {
    CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
    if (manager)
        manager->SetSupportedSchemes(cookieable_schemes, nullptr);
}

CefRefPtr<CefPrintHandler> ClientApp::GetPrintHandler() {
    return nullptr;
}

CefRefPtr<CefLoadHandler> ClientApp::GetLoadHandler() {
    return nullptr;
}

}  // namespace zarn_cef
