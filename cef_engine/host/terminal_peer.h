// Plays the terminal's main program towards a renderer: answers every
// "CallCppFunction" with "ExecuteJsCallback" from a table of native functions,
// calls page functions with "CallJsFunction" and keeps their answers
// ("ExecuteCppCallback"), and records "FocusedNodeChanged".
#ifndef ORVHOST_TERMINAL_PEER_H_
#define ORVHOST_TERMINAL_PEER_H_

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/renderer_process.h"

namespace orvhost {

class TerminalPeer {
public:
    // A native function: argument JSON text in, (status flag, result JSON text) out.
    using NativeFunction = std::function<std::pair<bool, std::string>(const std::string &)>;

    // Takes over the renderer's message handler. |log|, if given, gets one
    // line per message in either direction.
    explicit TerminalPeer(RendererProcess *renderer, std::ostream *log = nullptr);

    // The table starts with "echo" (answers its argument), "add" (sums a JSON
    // array of numbers, or the values of an object) and "fail" (status false).
    void SetNativeFunction(const std::string &name, NativeFunction function);

    // Sends "CallJsFunction" and returns the answer id it used. Answer ids
    // count up from 1 and wrap from the largest int back to 1.
    int CallPageFunction(int browser, const std::string &name, const std::string &argument_json,
                         int frame_selector = -1);
    // The answer id the next CallPageFunction uses (1 or more).
    void SetNextAnswerId(int id) { next_answer_id_ = id > 0 ? id : 1; }
    // Answers received so far, by answer id: the page function's JSON result.
    const std::map<int, std::string> &page_answers() const { return page_answers_; }
    const std::vector<bool> &focus_changes() const { return focus_changes_; }
    // Calls answered so far, in order: (call id, function name).
    const std::vector<std::pair<int, std::string>> &answered_calls() const { return answered_; }

private:
    void OnMessage(const ProcessMessage &message);

    RendererProcess *renderer_;
    std::ostream *log_;
    std::map<std::string, NativeFunction> natives_;
    int next_answer_id_ = 1;
    std::map<int, std::string> page_answers_;
    std::vector<bool> focus_changes_;
    std::vector<std::pair<int, std::string>> answered_;
};

}  // namespace orvhost

#endif  // ORVHOST_TERMINAL_PEER_H_
