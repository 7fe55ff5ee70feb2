// The process-wide engine manager: holds the message-loop dispatcher and the
// frame-scheduling choice that the command-line policy reads.
#ifndef BROWSER_SUBPROCESS_CEF_MANAGER_H_
#define BROWSER_SUBPROCESS_CEF_MANAGER_H_

#include "browser_subprocess/cef_message_loop_dispatcher.h"
#include "browser_subprocess/kbase/support_weak_callback.h"

namespace zarn_cef {

class CefManager : public kbase::SupportWeakCallback {
public:
    // The one manager, made on the first call (safe against concurrent first
    // calls) and destroyed with the process's statics.
    static CefManager *GetInstance();
    // Whether GetInstance has made the manager yet.
    static bool InstanceCreated();

    CefMessageLoopDispatcher *GetMessageDispatcher() { return &message_dispatcher; }
    bool IsFrameSchedulingEnabled() const { return frame_scheduling_enabled; }

private:
    CefManager();
    ~CefManager() override = default;

    CefMessageLoopDispatcher message_dispatcher;
    const bool frame_scheduling_enabled;
};

}  // namespace zarn_cef

#endif  // BROWSER_SUBPROCESS_CEF_MANAGER_H_
