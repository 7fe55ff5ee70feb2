// Lets a thread with its own Windows message loop drive the engine's work:
// the engine runs once whenever the thread's queue has drained.
#ifndef BROWSER_SUBPROCESS_CEF_MESSAGE_LOOP_DISPATCHER_H_
#define BROWSER_SUBPROCESS_CEF_MESSAGE_LOOP_DISPATCHER_H_

#include "browser_subprocess/kbase/win_message_pump.h"

namespace zarn_cef {

class CefMessageLoopDispatcher : public kbase::WinMessagePump::Dispatcher {
public:
    // Translates and dispatches |message|, then runs the engine's work if the
    // queue is empty. Paint and mouse moves trigger that only while earlier
    // messages left work pending. After the call |message| holds the next
    // waiting message, if any. Always returns true.
    bool Dispatch(kbase::MSG &message) override;
};

}  // namespace zarn_cef

#endif  // BROWSER_SUBPROCESS_CEF_MESSAGE_LOOP_DISPATCHER_H_
