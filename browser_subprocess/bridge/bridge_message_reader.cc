/*
 * Turns a message's argument list into a typed struct in two steps. Each reader describes its
 * message as a table of types and labels, which a shared check walks by position; the typed
 * getters run only once that check has accepted the whole list. A refused list therefore leaves
 * the caller's struct as it was and fills only the fault text.
 */
#include "browser_subprocess/bridge/bridge_message_reader.h"

#include "browser_subprocess/bridge/js_bridge_messages.h"

namespace zarn_cef {
namespace {

// One row per argument; the row's index in its table is the argument's position in the message.
struct Expected {
    CefValueType type;
    const char *meaning;
};

const char *TypeName(CefValueType type) {
    switch (type) {
        case VTYPE_NULL:
            return "null";
        case VTYPE_BOOL:
            return "a bool";
        case VTYPE_INT:
            return "an int";
        case VTYPE_DOUBLE:
            return "a double";
        case VTYPE_STRING:
            return "a string";
        case VTYPE_BINARY:
            return "binary";
        case VTYPE_DICTIONARY:
            return "a dictionary";
        case VTYPE_LIST:
            return "a list";
        default:
            return "invalid";
    }
}

// N is deduced from the table, so the required count cannot drift from the rows.
template <size_t N>
bool Check(CefRefPtr<CefListValue> args, const Expected (&expected)[N], std::string *fault) {
    // A null list counts as empty. Since N is at least 1, it is refused below before args is
    // dereferenced: for a three-row table the text starts "0 arguments, 3 expected (".
    const size_t size = args ? args->GetSize() : 0;
    if (size < N) {
        *fault = std::to_string(size) + (size == 1 ? " argument" : " arguments") + ", " +
                 std::to_string(N) + " expected (";
        for (size_t i = 0; i < N; ++i)
            *fault += std::string(i ? ", " : "") + expected[i].meaning;
        *fault += ")";
        return false;
    }
    for (size_t i = 0; i < N; ++i) {
        CefValueType type = args->GetType(i);
        // Types must match exactly, without numeric conversion: a double holding 3.0 is refused
        // where an int is expected. The first mismatch ends the check, so the fault names one
        // argument.
        if (type != expected[i].type) {
            *fault = "argument " + std::to_string(i) + " (" + expected[i].meaning + ") is " +
                     TypeName(type) + ", not " + TypeName(expected[i].type);
            return false;
        }
    }
    return true;
}

}  // namespace

bool ReadNativeResult(CefRefPtr<CefListValue> args, NativeResult *result, std::string *fault) {
    namespace msg = bridge_messages::execute_js_callback;
    // Check goes by row order but the getters use these constants; if the two diverged, a getter
    // could read a position checked for another type.
    static_assert(msg::kCallId == 0 && msg::kStatus == 1 && msg::kResult == 2,
                  "the checks below follow the message's argument order");
    static const Expected kExpected[] = {
        {VTYPE_INT, "call id"}, {VTYPE_BOOL, "status"}, {VTYPE_STRING, "result"}};
    if (!Check(args, kExpected, fault))
        return false;
    result->call_id = args->GetInt(msg::kCallId);
    result->status = args->GetBool(msg::kStatus);
    result->result_text = args->GetString(msg::kResult);
    return true;
}

bool ReadPageFunctionCall(CefRefPtr<CefListValue> args, PageFunctionCall *call,
                          std::string *fault) {
    namespace msg = bridge_messages::call_js_function;
    static_assert(msg::kFunctionName == 0 && msg::kArgument == 1 && msg::kAnswerId == 2 &&
                      msg::kFrameSelector == 3,
                  "the checks below follow the message's argument order");
    static const Expected kExpected[] = {{VTYPE_STRING, "function name"},
                                         {VTYPE_STRING, "argument"},
                                         {VTYPE_INT, "answer id"},
                                         {VTYPE_INT, "frame selector"}};
    // Only count and types are checked here; a negative frame selector or malformed JSON text
    // passes through to the caller.
    if (!Check(args, kExpected, fault))
        return false;
    call->function_name = args->GetString(msg::kFunctionName);
    call->argument_text = args->GetString(msg::kArgument);
    call->answer_id = args->GetInt(msg::kAnswerId);
    call->frame_selector = args->GetInt(msg::kFrameSelector);
    return true;
}

}  // namespace zarn_cef
