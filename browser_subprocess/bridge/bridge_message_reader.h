// Reads the two bridge messages a renderer receives, checking the number and
// the types of their arguments first: the engine's typed getters read a
// missing or mistyped argument as 0, false or "", and 0 is the first call id
// of every renderer, so an unchecked answer could reach another call.
#ifndef BROWSER_SUBPROCESS_BRIDGE_BRIDGE_MESSAGE_READER_H_
#define BROWSER_SUBPROCESS_BRIDGE_BRIDGE_MESSAGE_READER_H_

#include <string>

#include "include/cef_values.h"

namespace zarn_cef {

// "ExecuteJsCallback" (call id, status, result JSON).
struct NativeResult {
    int call_id = 0;
    bool status = false;
    CefString result_text;
};

// "CallJsFunction" (name, argument JSON, answer id, frame selector).
struct PageFunctionCall {
    CefString function_name;
    CefString argument_text;
    int answer_id = 0;
    int frame_selector = 0;
};

// False, with |fault| saying what is wrong ("argument 0 (call id) is a
// double, not an int"), when an argument is missing or of another type.
// Arguments beyond those expected are not read.
bool ReadNativeResult(CefRefPtr<CefListValue> args, NativeResult *result, std::string *fault);
bool ReadPageFunctionCall(CefRefPtr<CefListValue> args, PageFunctionCall *call, std::string *fault);

}  // namespace zarn_cef

#endif  // BROWSER_SUBPROCESS_BRIDGE_BRIDGE_MESSAGE_READER_H_
