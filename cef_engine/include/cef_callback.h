// Generic completion callback.
#ifndef CEF_INCLUDE_CEF_CALLBACK_H_
#define CEF_INCLUDE_CEF_CALLBACK_H_

#include "include/cef_base.h"

// Lets an operation report its end through a call that carries no result.
class CefCompletionCallback : public virtual CefBase {
public:
    virtual void OnComplete() = 0;
};

#endif  // CEF_INCLUDE_CEF_CALLBACK_H_
