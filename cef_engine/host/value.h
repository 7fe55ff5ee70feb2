// A process-message argument on the host side: null, bool, int, double or
// string, kept apart so that an int never turns into a bool or a string.
#ifndef ORVHOST_VALUE_H_
#define ORVHOST_VALUE_H_

#include <cstddef>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace orvhost {

class Value {
public:
    enum class Type { kNull, kBool, kInt, kDouble, kString };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool value) : value_(value) {}
    Value(int value) : value_(value) {}
    Value(double value) : value_(value) {}
    Value(std::string value) : value_(std::move(value)) {}
    Value(const char *value) : value_(std::string(value)) {}

    Type type() const { return static_cast<Type>(value_.index()); }
    bool AsBool() const { return type() == Type::kBool && std::get<bool>(value_); }
    int AsInt() const { return type() == Type::kInt ? std::get<int>(value_) : 0; }
    double AsDouble() const { return type() == Type::kDouble ? std::get<double>(value_) : 0.0; }
    const std::string &AsString() const;

    bool operator==(const Value &other) const { return value_ == other.value_; }
    bool operator!=(const Value &other) const { return value_ != other.value_; }

    // null, true, 3, 1.5 or a JSON-quoted string.
    std::string ToString() const;

    // The typed wire form {"t": ..., "v": ...}; FromWire is false for a malformed entry.
    nlohmann::json ToWire() const;
    static bool FromWire(const nlohmann::json &entry, Value *out);

    // Parses the script form: null, true/false, i:3, d:1.5, s:text, or a bare integer.
    static bool Parse(const std::string &text, Value *out);

private:
    std::variant<std::monostate, bool, int, double, std::string> value_;
};

inline std::ostream &operator<<(std::ostream &out, const Value &value) {
    return out << value.ToString();
}

// A process message as it crossed the channel.
struct ProcessMessage {
    int browser = 0;
    std::string name;
    std::vector<Value> args;

    // Name(arg, arg, ...).
    std::string ToString() const;
};

}  // namespace orvhost

#endif  // ORVHOST_VALUE_H_
