// The engine's process message: a name and an argument list.
#ifndef ORVCEF_COMMON_PROCESS_MESSAGE_H_
#define ORVCEF_COMMON_PROCESS_MESSAGE_H_

#include "include/cef_process_message.h"
#include "src/common/list_value.h"

namespace orvcef {

// Pairs a name fixed at construction with a shared argument list. Callers of GetArgumentList edit
// the message's own list, not a copy.
class ProcessMessageImpl : public CefProcessMessage {
public:
    ProcessMessageImpl(const CefString &name, CefRefPtr<ListValueImpl> arguments)
        : name_(name), arguments_(arguments) {}

    // The message keeps ownership, so the pointer is good while the message or another reference
    // holds the list.
    ListValueImpl *arguments() const { return arguments_.get(); }

    bool IsValid() override { return true; }
    // Follows the list, which is the part that can change.
    bool IsReadOnly() override { return arguments_->IsReadOnly(); }
    CefRefPtr<CefProcessMessage> Copy() override;
    CefString GetName() override { return name_; }
    CefRefPtr<CefListValue> GetArgumentList() override { return arguments_.get(); }

private:
    CefString name_;
    CefRefPtr<ListValueImpl> arguments_;
    IMPLEMENT_REFCOUNTING(ProcessMessageImpl);
};

}  // namespace orvcef

#endif  // ORVCEF_COMMON_PROCESS_MESSAGE_H_
