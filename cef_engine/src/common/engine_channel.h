// The renderer's end of the host channel, speaking JSON frames.
#ifndef ORVCEF_COMMON_ENGINE_CHANNEL_H_
#define ORVCEF_COMMON_ENGINE_CHANNEL_H_

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "wire/channel.h"

namespace orvcef {

class EngineChannel {
public:
    // A host in this thread: events go to |deliver|, and no command is ever read.
    using Deliver = std::function<void(const nlohmann::json &event)>;

    explicit EngineChannel(int fd) : fd_(fd) {}
    explicit EngineChannel(Deliver deliver) : fd_(-1), deliver_(std::move(deliver)) {}
    ~EngineChannel();
    EngineChannel(const EngineChannel &) = delete;
    EngineChannel &operator=(const EngineChannel &) = delete;

    bool valid() const { return fd_ >= 0 || deliver_; }
    // Sends one event; false once the host has gone, or for an event too
    // large for a frame (orvwire::kMaxFrameSize), which alone is dropped.
    bool Send(const nlohmann::json &event);
    bool broken() const { return broken_; }
    // Blocks for the next command. kError also covers text that is not a JSON object.
    orvwire::ReadResult Read(nlohmann::json *command, std::string *error);

private:
    int fd_;
    Deliver deliver_;
    bool broken_ = false;
    orvwire::FrameReader reader_;
};

// Sends trace events for application callbacks when the host asked for them.
class Tracer {
public:
    Tracer(EngineChannel *channel, bool enabled) : channel_(channel), enabled_(enabled) {}
    bool enabled() const { return enabled_ && channel_; }
    void Trace(const char *call, nlohmann::json details = nlohmann::json::object());

private:
    EngineChannel *channel_;
    bool enabled_;
};

}  // namespace orvcef

#endif  // ORVCEF_COMMON_ENGINE_CHANNEL_H_
