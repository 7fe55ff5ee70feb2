// orvbrowser's application object with one addition for tests: the process
// message "SetNextCallId" (int) moves the bridge's call id counter, so that a
// test reaches the end of the id range without 2^31 calls.
#include "browser_subprocess/bridge/cef_js_bridge.h"
#include "browser_subprocess/client_app.h"

namespace {

class SeamApp : public zarn_cef::ClientApp {
public:
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                  CefRefPtr<CefProcessMessage> message) override {
        if (message->GetName() == "SetNextCallId" && bridge()) {
            bridge()->SetNextCallId(message->GetArgumentList()->GetInt(0));
            return true;
        }
        return ClientApp::OnProcessMessageReceived(browser, source_process, message);
    }
};

}  // namespace

int main(int argc, char *argv[]) {
    CefRefPtr<SeamApp> app = new SeamApp();
    int code = CefExecuteProcess(CefMainArgs(argc, argv), app.get(), nullptr);
    app = nullptr;
    return code < 0 ? 0 : code;
}
