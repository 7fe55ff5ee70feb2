#include "wire/message_size.h"

namespace orvwire {
namespace {

// Room for the IPC message header, routing and the message's own fields.
constexpr uint64_t kHeader = 64;
// A type tag and a value of at most 8 bytes (bool, int, double, null).
constexpr uint64_t kScalar = 16;
// A type tag and a length before the string's bytes.
constexpr uint64_t kStringPrefix = 8;

uint64_t Padded(uint64_t bytes) {
    return (bytes + 3) & ~uint64_t{3};
}

}  // namespace

uint64_t MessageSize(const std::string &name, const nlohmann::json &args) {
    uint64_t size = kHeader + kStringPrefix + Padded(name.size());
    if (!args.is_array())
        return size;
    for (const nlohmann::json &entry : args) {
        auto value = entry.is_object() ? entry.find("v") : entry.end();
        if (value != entry.end() && value->is_string())
            size += kStringPrefix + Padded(value->get_ref<const std::string &>().size());
        else
            size += kScalar;
    }
    return size;
}

}  // namespace orvwire
