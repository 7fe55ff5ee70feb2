// A renderer whose application answers every process message with the same
// message: the shortest path through the engine's message callbacks.
#include "include/cef_app.h"

namespace {

class EchoApp : public CefApp, public CefRenderProcessHandler {
public:
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                  CefRefPtr<CefProcessMessage> message) override {
        browser->SendProcessMessage(PID_BROWSER, message->Copy());
        return true;
    }

private:
    IMPLEMENT_REFCOUNTING(EchoApp);
};

}  // namespace

int main(int argc, char *argv[]) {
    CefRefPtr<EchoApp> app = new EchoApp();
    int code = CefExecuteProcess(CefMainArgs(argc, argv), app.get(), nullptr);
    return code < 0 ? 0 : code;
}
