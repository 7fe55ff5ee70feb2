// The engine command-line policy of a browser process that uses ClientApp.
#include "browser_subprocess/cef_manager.h"
#include "browser_subprocess/client_app.h"

namespace zarn_cef {

void ClientApp::OnBeforeCommandLineProcessing(const CefString &process_type,
                                              CefRefPtr<CefCommandLine> command_line) {
    // Sub-processes run with the command line their browser process gave them.
    if (!process_type.empty())
        return;

    // Appended as they are, even when already present: the engine's last
    // occurrence wins anyway.
    command_line->AppendSwitchWithValue("ppapi-flash-version", "20.0.0.228");
    command_line->AppendSwitchWithValue("ppapi-flash-path", "PepperFlash\\pepflashplayer.dll");
    command_line->AppendSwitch("--enable-npapi");
    command_line->AppendSwitch("process-per-site");
    command_line->AppendSwitch("disable-gpu");
    command_line->AppendSwitch("disable-gpu-compositing");
    command_line->AppendSwitch("disable-extensions");

    if (CefManager::GetInstance()->IsFrameSchedulingEnabled()) {
        command_line->AppendSwitch("disable-surfaces");
        command_line->AppendSwitch("enable-begin-frame-scheduling");
    }
}

}  // namespace zarn_cef
