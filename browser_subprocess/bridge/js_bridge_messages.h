// The process messages of the page-to-native bridge and the positions of
// their arguments. Script values travel as JSON text; ids are 32-bit ints.
//
//   renderer -> browser  "CallCppFunction"    (name, argument JSON, call id)
//   browser -> renderer  "ExecuteJsCallback"  (call id, status flag, result JSON)
//   browser -> renderer  "CallJsFunction"     (name, argument JSON, answer id, frame selector)
//   renderer -> browser  "ExecuteCppCallback" (result JSON, answer id)
//   renderer -> browser  "FocusedNodeChanged" (editable)
//
// Note the two answers carry their id at different ends of the list.
#ifndef BROWSER_SUBPROCESS_BRIDGE_JS_BRIDGE_MESSAGES_H_
#define BROWSER_SUBPROCESS_BRIDGE_JS_BRIDGE_MESSAGES_H_

#include <cstddef>

namespace zarn_cef {
namespace bridge_messages {

// Page calls native.
constexpr char kCallCppFunction[] = "CallCppFunction";
namespace call_cpp_function {
constexpr size_t kFunctionName = 0;  // string
constexpr size_t kArgument = 1;      // string, JSON text ("{}" when the page gave none)
constexpr size_t kCallId = 2;        // int, allocated by the renderer
}  // namespace call_cpp_function

// The browser process answers a "CallCppFunction".
constexpr char kExecuteJsCallback[] = "ExecuteJsCallback";
namespace execute_js_callback {
constexpr size_t kCallId = 0;  // int
constexpr size_t kStatus = 1;  // bool, first argument of the page callback
constexpr size_t kResult = 2;  // string, JSON text, parsed for the page callback
}  // namespace execute_js_callback

// Native calls a registered page function.
constexpr char kCallJsFunction[] = "CallJsFunction";
namespace call_js_function {
constexpr size_t kFunctionName = 0;   // string
constexpr size_t kArgument = 1;       // string, JSON text
constexpr size_t kAnswerId = 2;       // int, allocated by the browser process
constexpr size_t kFrameSelector = 3;  // int, negative: the main frame; else a frame id
}  // namespace call_js_function

// The renderer answers a "CallJsFunction" whose page function returned an object.
constexpr char kExecuteCppCallback[] = "ExecuteCppCallback";
namespace execute_cpp_callback {
constexpr size_t kResult = 0;    // string, JSON text
constexpr size_t kAnswerId = 1;  // int, copied from the request
}  // namespace execute_cpp_callback

// The focused node's editability changed.
constexpr char kFocusedNodeChanged[] = "FocusedNodeChanged";
namespace focused_node_changed {
constexpr size_t kEditable = 0;  // bool
}  // namespace focused_node_changed

}  // namespace bridge_messages
}  // namespace zarn_cef

#endif  // BROWSER_SUBPROCESS_BRIDGE_JS_BRIDGE_MESSAGES_H_
