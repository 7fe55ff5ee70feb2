#include "browser_subprocess/cef_message_loop_dispatcher.h"

#include <cstdint>

#include "include/cef_app.h"

namespace zarn_cef {
namespace {

// Shared by all dispatchers of the process; only the queue's own thread uses it.
int32_t engine_work_pending = 1;

bool IsPaintOrMouseMove(std::uint32_t message) {
    return message == platform::kMessagePaint || message == platform::kMessageNcMouseMove ||
           message == platform::kMessageMouseMove;
}

}  // namespace

bool CefMessageLoopDispatcher::Dispatch(kbase::MSG &message) {
    platform::translateThreadMessage(message);
    platform::dispatchThreadMessage(message);

    if (IsPaintOrMouseMove(message.message)) {
        if (!engine_work_pending)
            return true;
    } else {
        engine_work_pending = 1;
    }

    // The caller's record receives the next waiting message, which stays queued.
    if (!platform::peekThreadMessage(&message, false)) {
        CefDoMessageLoopWork();
        engine_work_pending = 0;
    }
    return true;
}

}  // namespace zarn_cef
