#include "browser_subprocess/subprocess_entry.h"

#include "browser_subprocess/client_app.h"

namespace zarn_cef {

int RunSubprocess(const CefMainArgs &main_args) {
    CefRefPtr<ClientApp> app = new ClientApp();
    // No sandbox information: the browser process runs its sub-processes unsandboxed.
    int exit_code = CefExecuteProcess(main_args, app.get(), nullptr);
    app = nullptr;
    return exit_code >= 0 ? exit_code : 0;
}

}  // namespace zarn_cef
