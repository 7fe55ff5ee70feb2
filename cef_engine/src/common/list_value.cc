/*
 * Stores list entries as typed slots and reads them back by index. Reads go through At, which
 * yields null past the end, so a getter answers a bad index or a mismatched type with a default
 * value. Setters go through Slot, which refuses a read-only list and grows a short one, and then
 * replace type and value together. Copies start out writable.
 */
#include "src/common/list_value.h"

namespace orvcef {

const ListSlot *ListValueImpl::At(size_t index) const {
    return index < slots_.size() ? &slots_[index] : nullptr;
}

// Setting past the end grows the list: SetInt(3, 7) on an empty list gives four slots, with 0 to 2
// left invalid. The pointer holds until the vector next changes size.
ListSlot *ListValueImpl::Slot(size_t index) {
    if (read_only_)
        return nullptr;
    if (index >= slots_.size())
        slots_.resize(index + 1);
    return &slots_[index];
}

bool ListValueImpl::IsEqual(CefRefPtr<CefListValue> that) {
    // The cast relies on the other list being a ListValueImpl too.
    auto *other = static_cast<ListValueImpl *>(that.get());
    if (!other || other->slots_.size() != slots_.size())
        return false;
    for (size_t i = 0; i < slots_.size(); ++i) {
        // Types are compared as well because invalid and null slots hold the same empty value. Int
        // 1 and double 1.0 are unequal for the same reason.
        if (slots_[i].type != other->slots_[i].type || slots_[i].value != other->slots_[i].value)
            return false;
    }
    return true;
}

CefRefPtr<CefListValue> ListValueImpl::Copy() {
    CefRefPtr<ListValueImpl> copy = new ListValueImpl();
    copy->slots_ = slots_;
    return copy.get();
}

// Growing appends invalid slots, and shrinking drops slots from the end.
bool ListValueImpl::SetSize(size_t size) {
    if (read_only_)
        return false;
    slots_.resize(size);
    return true;
}

bool ListValueImpl::Clear() {
    if (read_only_)
        return false;
    slots_.clear();
    return true;
}

// Later slots move down by one, so indexes above the removed one change.
bool ListValueImpl::Remove(size_t index) {
    if (read_only_ || index >= slots_.size())
        return false;
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

CefValueType ListValueImpl::GetType(size_t index) {
    const ListSlot *slot = At(index);
    return slot ? slot->type : VTYPE_INVALID;
}

bool ListValueImpl::GetBool(size_t index) {
    const ListSlot *slot = At(index);
    return slot && slot->type == VTYPE_BOOL ? std::get<bool>(slot->value) : false;
}

int ListValueImpl::GetInt(size_t index) {
    const ListSlot *slot = At(index);
    return slot && slot->type == VTYPE_INT ? std::get<int>(slot->value) : 0;
}

double ListValueImpl::GetDouble(size_t index) {
    const ListSlot *slot = At(index);
    if (!slot)
        return 0.0;
    if (slot->type == VTYPE_DOUBLE)
        return std::get<double>(slot->value);
    // An int is widened, so a slot holding 3 reads as 3.0. The reverse does not hold: GetInt gives
    // 0 for a double slot.
    if (slot->type == VTYPE_INT)
        return std::get<int>(slot->value);
    return 0.0;
}

CefString ListValueImpl::GetString(size_t index) {
    const ListSlot *slot = At(index);
    return slot && slot->type == VTYPE_STRING ? std::get<CefString>(slot->value) : CefString();
}

bool ListValueImpl::SetNull(size_t index) {
    ListSlot *slot = Slot(index);
    if (!slot)
        return false;
    *slot = ListSlot{VTYPE_NULL, std::monostate()};
    return true;
}

bool ListValueImpl::SetBool(size_t index, bool value) {
    ListSlot *slot = Slot(index);
    if (!slot)
        return false;
    *slot = ListSlot{VTYPE_BOOL, value};
    return true;
}

bool ListValueImpl::SetInt(size_t index, int value) {
    ListSlot *slot = Slot(index);
    if (!slot)
        return false;
    *slot = ListSlot{VTYPE_INT, value};
    return true;
}

bool ListValueImpl::SetDouble(size_t index, double value) {
    ListSlot *slot = Slot(index);
    if (!slot)
        return false;
    *slot = ListSlot{VTYPE_DOUBLE, value};
    return true;
}

bool ListValueImpl::SetString(size_t index, const CefString &value) {
    ListSlot *slot = Slot(index);
    if (!slot)
        return false;
    *slot = ListSlot{VTYPE_STRING, value};
    return true;
}

}  // namespace orvcef

CefRefPtr<CefListValue> CefListValue::Create() {
    return new orvcef::ListValueImpl();
}
