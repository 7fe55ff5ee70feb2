/*
 * Converts message arguments between the typed C++ value, display text, the tagged JSON wire form
 * and the script form. The alternative held in the variant picks the branch on the way out; a type
 * tag or text prefix picks it on the way in. Both readers return false for input they refuse and
 * assign the output only on success, so a caller's value survives a failed read.
 */
#include "host/value.h"

#include <cstdlib>
#include <limits>
#include <sstream>

namespace orvhost {

const std::string &Value::AsString() const {
    static const std::string kEmpty;
    // The empty string is static because a reference is returned, which must outlive the call.
    return type() == Type::kString ? std::get<std::string>(value_) : kEmpty;
}

std::string Value::ToString() const {
    switch (type()) {
        case Type::kNull:
            return "null";
        case Type::kBool:
            return AsBool() ? "true" : "false";
        case Type::kInt:
            return std::to_string(AsInt());
        case Type::kDouble: {
            std::ostringstream out;
            out << AsDouble();
            std::string text = out.str();
            // A whole number gets a decimal part so it can't be read as an int: 3.0 prints as 3,
            // then becomes 3.0. The n in the set leaves inf and nan alone.
            if (text.find_first_of(".eEn") == std::string::npos)
                text += ".0";
            return text;
        }
        case Type::kString:
            // Invalid UTF-8 is replaced, since the default error handler would throw.
            return nlohmann::json(AsString())
                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return "null";
}

nlohmann::json Value::ToWire() const {
    switch (type()) {
        case Type::kBool:
            return {{"t", "bool"}, {"v", AsBool()}};
        case Type::kInt:
            return {{"t", "int"}, {"v", AsInt()}};
        case Type::kDouble:
            return {{"t", "double"}, {"v", AsDouble()}};
        case Type::kString:
            return {{"t", "string"}, {"v", AsString()}};
        default:
            return {{"t", "null"}};
    }
}

bool Value::FromWire(const nlohmann::json &entry, Value *out) {
    if (!entry.is_object() || !entry.contains("t") || !entry["t"].is_string())
        return false;
    std::string t = entry["t"].get<std::string>();
    const nlohmann::json *v = entry.contains("v") ? &entry["v"] : nullptr;
    if (t == "null") {
        *out = Value();
    } else if (t == "bool" && v && v->is_boolean()) {
        *out = Value(v->get<bool>());
    } else if (t == "int" && v && v->is_number_integer()) {
        int64_t n = v->get<int64_t>();
        // The range is checked at 64 bits before narrowing, so 2147483648 is refused, not wrapped.
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return false;
        *out = Value(static_cast<int>(n));
    } else if (t == "double" && v && v->is_number()) {
        *out = Value(v->get<double>());
    } else if (t == "string" && v && v->is_string()) {
        *out = Value(v->get<std::string>());
    } else {
        return false;
    }
    return true;
}

bool Value::Parse(const std::string &text, Value *out) {
    auto integer = [](const std::string &s, int *n) {
        if (s.empty())
            return false;
        char *end = nullptr;
        long long v = std::strtoll(s.c_str(), &end, 10);
        // strtoll clamps on overflow, so huge input still fails the range test; 12x fails because
        // parsing stops at x.
        if (*end != '\0' || v < std::numeric_limits<int>::min() ||
            v > std::numeric_limits<int>::max())
            return false;
        *n = static_cast<int>(v);
        return true;
    };
    int n = 0;
    if (text == "null") {
        *out = Value();
    } else if (text == "true" || text == "false") {
        *out = Value(text == "true");
    } else if (text.rfind("s:", 0) == 0) {
        *out = Value(text.substr(2));
    } else if (text.rfind("i:", 0) == 0) {
        if (!integer(text.substr(2), &n))
            return false;
        *out = Value(n);
    } else if (text.rfind("d:", 0) == 0) {
        char *end = nullptr;
        double d = std::strtod(text.c_str() + 2, &end);
        // A bare d: needs its own test, as strtod would stop at the terminator and look
        // successful.
        if (text.size() == 2 || *end != '\0')
            return false;
        *out = Value(d);
    } else if (integer(text, &n)) {
        *out = Value(n);
    } else {
        return false;
    }
    return true;
}

std::string ProcessMessage::ToString() const {
    std::string out = name + "(";
    for (size_t i = 0; i < args.size(); ++i)
        out += (i ? ", " : "") + args[i].ToString();
    return out + ")";
}

}  // namespace orvhost
