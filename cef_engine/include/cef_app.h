// The application object and the engine's process entry points.
#ifndef CEF_INCLUDE_CEF_APP_H_
#define CEF_INCLUDE_CEF_APP_H_

#include "include/cef_base.h"
#include "include/cef_browser_process_handler.h"
#include "include/cef_command_line.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_resource_bundle_handler.h"
#include "include/cef_scheme.h"
#include "include/internal/cef_main_args.h"

class CefApp : public virtual CefBase {
public:
    // Called in every process before the engine reads its switches; the
    // process type is empty for the browser process.
    virtual void OnBeforeCommandLineProcessing(const CefString &process_type,
                                               CefRefPtr<CefCommandLine> command_line) {}
    // Called once per process to register custom schemes.
    virtual void OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) {}
    virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
    virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// Runs a secondary process as its "--type" switch says. Returns -1 at once in
// the browser process (no type); otherwise the sub-process's exit code once it
// has finished.
int CefExecuteProcess(const CefMainArgs &args, CefRefPtr<CefApp> application,
                      void *windows_sandbox_info);

// Runs one iteration of the engine's pending work, for hosts that drive the
// engine from their own message loop.
void CefDoMessageLoopWork();

#endif  // CEF_INCLUDE_CEF_APP_H_
