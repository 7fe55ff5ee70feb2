/*
 * Converts argument lists to and from JSON, one entry per slot, each an object with the type under
 * "t" and the value under "v". The type tag keeps int and double apart, which a bare JSON number
 * would not do reliably. Decoding checks tag and value together and stops at the first entry that
 * does not fit.
 */
#include "src/common/wire_values.h"

#include <limits>

namespace orvcef {

nlohmann::json EncodeArguments(const ListValueImpl &list) {
    nlohmann::json args = nlohmann::json::array();
    for (const ListSlot &slot : list.slots()) {
        switch (slot.type) {
            case VTYPE_BOOL:
                args.push_back({{"t", "bool"}, {"v", std::get<bool>(slot.value)}});
                break;
            case VTYPE_INT:
                args.push_back({{"t", "int"}, {"v", std::get<int>(slot.value)}});
                break;
            case VTYPE_DOUBLE:
                args.push_back({{"t", "double"}, {"v", std::get<double>(slot.value)}});
                break;
            case VTYPE_STRING:
                args.push_back(
                    {{"t", "string"}, {"v", std::get<CefString>(slot.value).ToString()}});
                break;
            // Null entries carry no "v". An invalid slot therefore comes back from DecodeArguments
            // as null, and its type is not restored.
            default:  // null, and slots that were never set
                args.push_back({{"t", "null"}});
                break;
        }
    }
    return args;
}

// Entries are written as they are checked, so on failure the list keeps those before the bad one.
// It is not cleared first, so callers wanting an exact match pass an empty list. A read-only list
// fails at argument 0.
bool DecodeArguments(const nlohmann::json &args, ListValueImpl *list, std::string *error) {
    if (!args.is_array()) {
        *error = "arguments must be an array";
        return false;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const nlohmann::json &entry = args[i];
        std::string type = entry.is_object() && entry.contains("t") && entry["t"].is_string()
                               ? entry["t"].get<std::string>()
                               : std::string();
        const nlohmann::json *v = entry.is_object() && entry.contains("v") ? &entry["v"] : nullptr;
        bool ok = false;
        if (type == "null") {
            ok = list->SetNull(i);
        } else if (type == "bool" && v && v->is_boolean()) {
            ok = list->SetBool(i, v->get<bool>());
        } else if (type == "int" && v && v->is_number_integer()) {
            int64_t n = v->get<int64_t>();
            // The value is read as 64 bits and checked before narrowing, so 2147483648 is refused
            // rather than wrapped.
            ok = n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() &&
                 list->SetInt(i, static_cast<int>(n));
        } else if (type == "double" && v && v->is_number()) {
            // Whole numbers are accepted here, so an entry tagged double with the value 3 becomes
            // 3.0.
            ok = list->SetDouble(i, v->get<double>());
        } else if (type == "string" && v && v->is_string()) {
            ok = list->SetString(i, v->get<std::string>());
        }
        if (!ok) {
            *error = "argument " + std::to_string(i) + " is not a valid typed value";
            return false;
        }
    }
    return true;
}

}  // namespace orvcef
