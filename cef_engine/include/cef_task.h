// Work handed to one of the engine's threads.
#ifndef CEF_INCLUDE_CEF_TASK_H_
#define CEF_INCLUDE_CEF_TASK_H_

#include "include/cef_base.h"

class CefTask : public virtual CefBase {
public:
    virtual void Execute() = 0;
};

// True when called on the given thread.
bool CefCurrentlyOn(CefThreadId thread_id);

// Queues |task| to run on the given thread once the work in hand is done.
// In a renderer this engine runs only TID_RENDERER tasks, posted from that
// thread; anything else is refused (false).
bool CefPostTask(CefThreadId thread_id, CefRefPtr<CefTask> task);

#endif  // CEF_INCLUDE_CEF_TASK_H_
