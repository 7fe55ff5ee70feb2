// Tasks for the renderer thread: queued by the runtime and run after the host
// command in hand, as the real renderer's message loop runs them after the
// current task.
#include "include/cef_task.h"
#include "src/renderer/runtime.h"

bool CefCurrentlyOn(CefThreadId thread_id) {
    orvcef::RendererRuntime *runtime = orvcef::RendererRuntime::Current();
    return thread_id == TID_RENDERER && runtime && runtime->OnRendererThread();
}

bool CefPostTask(CefThreadId thread_id, CefRefPtr<CefTask> task) {
    if (!task || !CefCurrentlyOn(thread_id))
        return false;
    orvcef::RendererRuntime::Current()->PostTask(task);
    return true;
}
