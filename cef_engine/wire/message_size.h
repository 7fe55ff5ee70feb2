// The size of a process message as the engine sends it. The real engine's
// process messages travel over Chromium IPC, whose channel carries no message
// above IPC::Channel::kMaximumMessageSize, 128 MiB (kMaxMessageSize in
// channel.h). The size is counted from above, as that IPC would carry the
// message: a header, the name, and for each argument a type tag and its value,
// strings as UTF-8 with their length, padded to 4 bytes. So nothing passes
// here that the real engine would refuse.
#ifndef ORVCEF_WIRE_MESSAGE_SIZE_H_
#define ORVCEF_WIRE_MESSAGE_SIZE_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace orvwire {

// |args| in the channel's typed form (channel.h), |name| as UTF-8.
uint64_t MessageSize(const std::string &name, const nlohmann::json &args);

}  // namespace orvwire

#endif  // ORVCEF_WIRE_MESSAGE_SIZE_H_
