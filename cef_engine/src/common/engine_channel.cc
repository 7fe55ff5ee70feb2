/*
 * Carries JSON events to the host and JSON commands back, as frames on a file descriptor that the
 * channel closes when destroyed. With a deliver function set, events go straight to it and nothing
 * is read, because commands then arrive by direct call. Tracer sends its records through the same
 * Send, so they share one stream with the other events.
 */
#include "src/common/engine_channel.h"

#include <unistd.h>

namespace orvcef {

EngineChannel::~EngineChannel() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool EngineChannel::Send(const nlohmann::json &event) {
    if (deliver_) {
        deliver_(event);
        return true;
    }
    if (fd_ < 0 || broken_)
        return false;
    // Replace invalid UTF-8 rather than failing on it.
    std::string text = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Refused before anything is written, so the channel stays usable for later events.
    if (text.size() > orvwire::kMaxFrameSize)
        return false;
    // One write for most events; a large payload is not copied behind its header.
    std::string header = orvwire::EncodeFrameHeader(text.size());
    bool written = text.size() < (64u << 10)
                       ? orvwire::WriteAll(fd_, header + text)
                       : orvwire::WriteAll(fd_, header) && orvwire::WriteAll(fd_, text);
    // A failed write may leave part of a frame in the stream, and the host could not find the next
    // frame's start; later sends are therefore refused.
    if (!written)
        broken_ = true;
    return !broken_;
}

orvwire::ReadResult EngineChannel::Read(nlohmann::json *command, std::string *error) {
    if (deliver_)
        return orvwire::ReadResult::kEof;  // commands come by call instead
    std::string payload;
    orvwire::ReadResult result = orvwire::ReadFrame(fd_, reader_, &payload);
    if (result != orvwire::ReadResult::kFrame) {
        if (result == orvwire::ReadResult::kError)
            *error = "unreadable frame on the host channel";
        return result;
    }
    *command = nlohmann::json::parse(payload, nullptr, false);
    // The parser is told not to throw; malformed text gives a discarded value, which fails this
    // test as arrays and plain values do.
    if (!command->is_object()) {
        *error = "host command is not a JSON object";
        return orvwire::ReadResult::kError;
    }
    return result;
}

void Tracer::Trace(const char *call, nlohmann::json details) {
    if (!enabled())
        return;
    // details must be an object or null, as setting a key on other JSON types throws. Any "ev" or
    // "call" it already holds is overwritten.
    details["ev"] = "trace";
    details["call"] = call;
    channel_->Send(details);
}

}  // namespace orvcef
