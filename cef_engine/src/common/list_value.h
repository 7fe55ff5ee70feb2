// The engine's list value: a vector of typed slots.
#ifndef ORVCEF_COMMON_LIST_VALUE_H_
#define ORVCEF_COMMON_LIST_VALUE_H_

#include <variant>
#include <vector>

#include "include/cef_values.h"

namespace orvcef {

// One slot: invalid (never set), null, bool, int, double or string.
struct ListSlot {
    // Must match the alternative held in value: the getters check this field and then call
    // std::get, which throws on a mismatch.
    CefValueType type = VTYPE_INVALID;
    // Holds std::monostate for both invalid and null slots, so type alone tells them apart.
    std::variant<std::monostate, bool, int, double, CefString> value;
};

// A reference-counted list whose changing methods return false once it is read-only. Reading still
// works then.
class ListValueImpl : public CefListValue {
public:
    // A list built read-only starts empty and cannot be filled through its setters.
    explicit ListValueImpl(bool read_only = false) : read_only_(read_only) {}

    // One-way: no method makes the list writable again, but Copy gives a writable duplicate.
    void SetReadOnly() { read_only_ = true; }
    // The reference refers to live storage, so a later resize or removal can invalidate iterators
    // into it.
    const std::vector<ListSlot> &slots() const { return slots_; }

    bool IsValid() override { return true; }
    bool IsOwned() override { return false; }
    bool IsReadOnly() override { return read_only_; }
    bool IsSame(CefRefPtr<CefListValue> that) override { return that.get() == this; }
    bool IsEqual(CefRefPtr<CefListValue> that) override;
    CefRefPtr<CefListValue> Copy() override;
    bool SetSize(size_t size) override;
    size_t GetSize() override { return slots_.size(); }
    bool Clear() override;
    bool Remove(size_t index) override;
    CefValueType GetType(size_t index) override;
    bool GetBool(size_t index) override;
    int GetInt(size_t index) override;
    double GetDouble(size_t index) override;
    CefString GetString(size_t index) override;
    bool SetNull(size_t index) override;
    bool SetBool(size_t index, bool value) override;
    bool SetInt(size_t index, int value) override;
    bool SetDouble(size_t index, double value) override;
    bool SetString(size_t index, const CefString &value) override;

private:
    const ListSlot *At(size_t index) const;
    // The slot for writing, or null when the list is read-only.
    ListSlot *Slot(size_t index);

    bool read_only_;
    std::vector<ListSlot> slots_;
    IMPLEMENT_REFCOUNTING(ListValueImpl);
};

}  // namespace orvcef

#endif  // ORVCEF_COMMON_LIST_VALUE_H_
