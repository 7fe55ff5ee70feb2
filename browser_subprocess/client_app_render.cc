// The render-process callbacks of ClientApp that run the page-to-native bridge.
#include <string>

#include "browser_subprocess/bridge/bridge_message_reader.h"
#include "browser_subprocess/bridge/cef_js_bridge.h"
#include "browser_subprocess/bridge/cef_js_handler.h"
#include "browser_subprocess/bridge/js_bridge_messages.h"
#include "browser_subprocess/bridge/page_console.h"
#include "browser_subprocess/client_app.h"

namespace zarn_cef {
namespace {

// A bridge message whose arguments do not hold what it must carry is dropped;
// the console of the receiving browser's main page says why.
void ReportDroppedMessage(CefRefPtr<CefBrowser> browser, const CefString &name,
                          const std::string &fault) {
    CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr;
    if (main)
        WriteToPageConsole(main->GetV8Context(), "warn", name.ToString() + " dropped: " + fault);
}

}  // namespace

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
    // The arguments' number and types are checked before they are read: the
    // typed getters would read a missing or mistyped one as 0, false or "",
    // and call id 0 is pending in every renderer.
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
    std::string fault;
    if (name == msg::kExecuteJsCallback) {
        NativeResult result;
        if (!ReadNativeResult(args, &result, &fault)) {
            ReportDroppedMessage(browser, name, fault);
            return false;
        }
        js_bridge->DeliverNativeResult(result.call_id, result.status, result.result_text);
    } else if (name == msg::kCallJsFunction) {
        PageFunctionCall call;
        if (!ReadPageFunctionCall(args, &call, &fault)) {
            ReportDroppedMessage(browser, name, fault);
            return false;
        }
        if (!browser)
            return false;
        // Widened with its sign to the engine's 64-bit frame ids.
        int64 selector = call.frame_selector;
        CefRefPtr<CefFrame> frame =
            selector < 0 ? browser->GetMainFrame() : browser->GetFrame(selector);
        if (frame)
            js_bridge->InvokePageFunction(call.function_name, call.argument_text, frame,
                                          call.answer_id);
    }
    return false;
}

}  // namespace zarn_cef
