// The render-process callbacks of ClientApp that run the page-to-native bridge.
#include "browser_subprocess/bridge/cef_js_bridge.h"
#include "browser_subprocess/bridge/cef_js_handler.h"
#include "browser_subprocess/bridge/js_bridge_messages.h"
#include "browser_subprocess/client_app.h"

namespace zarn_cef {

void ClientApp::EnsureBridge() {
    if (!js_bridge)
        js_bridge = std::make_shared<CefJSBridge>();
}

void ClientApp::OnWebKitInitialized() {
    CefString script = GetJSExtensionScript();
    CefRefPtr<CefJSHandler> handler = new CefJSHandler();
    EnsureBridge();
    handler->AttachBridge(js_bridge);
    // The engine keeps its own reference to the handler.
    CefRegisterExtension(kJSExtensionName, script, handler.get());
}

void ClientApp::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
    EnsureBridge();
}

void ClientApp::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefV8Context> context) {
    if (!js_bridge)
        return;
    // Both compare against the context the frame still reports as current.
    js_bridge->DropPendingCallsOfFrame(frame);
    js_bridge->DropPageFunctionsOfFrame(frame);
}

void ClientApp::OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefDOMNode> node) {
    bool editable = node && node->IsEditable();
    if (editable == last_node_editable)
        return;
    last_node_editable = editable;
    if (!browser)
        return;
    namespace msg = bridge_messages;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(msg::kFocusedNodeChanged);
    message->GetArgumentList()->SetBool(msg::focused_node_changed::kEditable, editable);
    browser->SendProcessMessage(PID_BROWSER, message);
}

bool ClientApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                         CefRefPtr<CefProcessMessage> message) {
    // Arguments are read by position with the typed getters, unchecked: a
    // missing or mistyped one reads as the type's empty value (0, false, "").
    namespace msg = bridge_messages;
    // Bridge requests and answers come from the browser process only; a
    // message from anywhere else could fire a page callback or page function
    // in the terminal's name.
    if (source_process != PID_BROWSER)
        return false;
    if (!js_bridge || !message)
        return false;
    const CefString name = message->GetName();
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    if (!args)
        return false;
    if (name == msg::kExecuteJsCallback) {
        js_bridge->DeliverNativeResult(args->GetInt(msg::execute_js_callback::kCallId),
                                       args->GetBool(msg::execute_js_callback::kStatus),
                                       args->GetString(msg::execute_js_callback::kResult));
    } else if (name == msg::kCallJsFunction) {
        CefString function_name = args->GetString(msg::call_js_function::kFunctionName);
        CefString argument_text = args->GetString(msg::call_js_function::kArgument);
        int answer_id = args->GetInt(msg::call_js_function::kAnswerId);
        int64 selector = args->GetInt(msg::call_js_function::kFrameSelector);
        if (!browser)
            return false;
        CefRefPtr<CefFrame> frame =
            selector < 0 ? browser->GetMainFrame() : browser->GetFrame(selector);
        if (frame)
            js_bridge->InvokePageFunction(function_name, argument_text, frame, answer_id);
    }
    return false;
}

}  // namespace zarn_cef
