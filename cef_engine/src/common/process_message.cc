/*
 * Creates process messages, either with an empty argument list or as a copy whose list can change
 * without touching the source.
 */
#include "src/common/process_message.h"

namespace orvcef {

CefRefPtr<CefProcessMessage> ProcessMessageImpl::Copy() {
    CefRefPtr<CefListValue> list = arguments_->Copy();
    return new ProcessMessageImpl(name_, static_cast<ListValueImpl *>(list.get()));
}

}  // namespace orvcef

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString &name) {
    return new orvcef::ProcessMessageImpl(name, new orvcef::ListValueImpl());
}
