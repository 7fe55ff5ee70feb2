/*
 * Answers the renderer's calls to native functions and issues calls to page functions, logging
 * both directions when a log is given. The constructor hooks OnMessage into the renderer, so it
 * runs inside whichever wait is reading events, and both objects must exist while that happens. A
 * native call is looked up in natives_ and answered at once under the id it carried. Calls to the
 * page get their own ids, under which the page's answers are kept.
 */
#include "host/terminal_peer.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace orvhost {
namespace {

// Adds the items of an array or the values of an object: [1,2] gives 3, [1,0.5] gives 1.5 and an
// empty array gives 0. Text that is not JSON parses to a discarded value, which is neither, and is
// refused like a non-number item.
std::pair<bool, std::string> Add(const std::string &argument) {
    nlohmann::json value = nlohmann::json::parse(argument, nullptr, false);
    double sum = 0;
    bool integers = true;
    bool ok = value.is_array() || value.is_object();
    if (ok) {
        for (const nlohmann::json &item : value) {
            if (!item.is_number()) {
                ok = false;
                break;
            }
            integers = integers && item.is_number_integer();
            sum += item.get<double>();
        }
    }
    if (!ok)
        return {false, nlohmann::json("add needs numbers").dump()};
    // Up to 2^53 a double holds every integer exactly, so the sum can be written as 3 instead of
    // 3.0. Larger sums stay doubles.
    if (integers && sum >= -9007199254740992.0 && sum <= 9007199254740992.0)
        return {true, nlohmann::json(static_cast<int64_t>(sum)).dump()};
    return {true, nlohmann::json(sum).dump()};
}

}  // namespace

TerminalPeer::TerminalPeer(RendererProcess *renderer, std::ostream *log)
    : renderer_(renderer), log_(log) {
    natives_["echo"] = [](const std::string &argument) { return std::make_pair(true, argument); };
    natives_["add"] = Add;
    natives_["fail"] = [](const std::string &) {
        return std::make_pair(false, std::string(R"({"reason":"refused"})"));
    };
    renderer_->SetMessageHandler([this](const ProcessMessage &message) { OnMessage(message); });
}

void TerminalPeer::SetNativeFunction(const std::string &name, NativeFunction function) {
    natives_[name] = std::move(function);
}

int TerminalPeer::CallPageFunction(int browser, const std::string &name,
                                   const std::string &argument_json, int frame_selector) {
    int id = next_answer_id_;
    // Restarts at 1 after the largest int, since signed overflow is undefined.
    next_answer_id_ = id == std::numeric_limits<int>::max() ? 1 : id + 1;
    std::vector<Value> args = {name, argument_json, id, frame_selector};
    if (log_)
        *log_ << "-> [" << browser << "] "
              << ProcessMessage{browser, "CallJsFunction", args}.ToString() << "\n";
    // Does not wait: the page's answer appears in page_answers_ when a later read delivers it.
    renderer_->SendProcessMessage(browser, "CallJsFunction", args);
    return id;
}

void TerminalPeer::OnMessage(const ProcessMessage &message) {
    if (log_)
        *log_ << "<- [" << message.browser << "] " << message.ToString() << "\n";
    const std::vector<Value> &args = message.args;
    // The index is checked before the type, so a message with too few arguments just fails to
    // match.
    auto typed = [&](size_t i, Value::Type type) {
        return i < args.size() && args[i].type() == type;
    };
    if (message.name == "CallCppFunction") {
        // Without a valid id there is nothing an answer could refer to.
        if (!typed(0, Value::Type::kString) || !typed(1, Value::Type::kString) ||
            !typed(2, Value::Type::kInt)) {
            if (log_)
                *log_ << "   (malformed call, not answered)\n";
            return;
        }
        const std::string &name = args[0].AsString();
        int id = args[2].AsInt();
        std::pair<bool, std::string> result;
        auto it = natives_.find(name);
        if (it != natives_.end())
            result = it->second(args[1].AsString());
        else
            result = {false, nlohmann::json("unknown function " + name).dump()};
        // Unknown functions are recorded too, as they also get an answer.
        answered_.emplace_back(id, name);
        std::vector<Value> answer = {id, result.first, result.second};
        if (log_)
            *log_ << "-> [" << message.browser << "] "
                  << ProcessMessage{message.browser, "ExecuteJsCallback", answer}.ToString()
                  << "\n";
        renderer_->SendProcessMessage(message.browser, "ExecuteJsCallback", answer);
    } else if (message.name == "ExecuteCppCallback") {
        // A second answer with the same id replaces the first.
        if (typed(0, Value::Type::kString) && typed(1, Value::Type::kInt))
            page_answers_[args[1].AsInt()] = args[0].AsString();
    } else if (message.name == "FocusedNodeChanged") {
        if (typed(0, Value::Type::kBool))
            focus_changes_.push_back(args[0].AsBool());
    }
}

}  // namespace orvhost
