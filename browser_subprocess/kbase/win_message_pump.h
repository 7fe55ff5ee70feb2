// The interface a thread's message loop uses to hand each message it removed
// from the queue to someone who dispatches it.
#ifndef BROWSER_SUBPROCESS_KBASE_WIN_MESSAGE_PUMP_H_
#define BROWSER_SUBPROCESS_KBASE_WIN_MESSAGE_PUMP_H_

#include "platform/message_queue.h"

namespace kbase {

// The Windows message record (on Linux the platform layer's equivalent).
using MSG = platform::ThreadMessage;

class WinMessagePump {
public:
    class Dispatcher {
    public:
        virtual ~Dispatcher() = default;
        // Handles one message; the record may be overwritten while doing so.
        virtual bool Dispatch(MSG &message) = 0;
    };
};

}  // namespace kbase

#endif  // BROWSER_SUBPROCESS_KBASE_WIN_MESSAGE_PUMP_H_
