// The channel between a host and its renderer: a stream socket carrying
// frames of a 4-byte little-endian length followed by that many bytes of
// UTF-8 JSON text. Each frame is one JSON object: a command from the host
// ("op") or an event from the renderer ("ev"). Process-message arguments
// travel as typed entries {"t": "int"|"bool"|"string"|"double"|"null", "v": ...}
// so that their list-value types survive the trip.
#ifndef ORVCEF_WIRE_CHANNEL_H_
#define ORVCEF_WIRE_CHANNEL_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvwire {

// Switch naming the renderer's end of the channel (a file descriptor number).
inline constexpr char kChannelSwitch[] = "engine-channel";
// Switch asking the engine to report every application callback as a trace event.
inline constexpr char kTraceSwitch[] = "engine-trace";
// Switch asking the renderer to start its script runtime only after the first
// browser exists, so that OnBrowserCreated comes before OnWebKitInitialized
// (the real engine may deliver them in either order).
inline constexpr char kBrowserFirstSwitch[] = "engine-browser-first";

// The largest process message the engine carries, counted as message_size.h
// counts it: the real engine's IPC limit, IPC::Channel::kMaximumMessageSize.
// A larger message is not sent; the channel and every other message go on.
inline constexpr uint64_t kMaxMessageSize = uint64_t{128} << 20;

// Frames above this size are refused as corrupt. A message of kMaxMessageSize
// takes up to six times as many bytes in a frame: JSON writes a control
// character of a string as six bytes (a backslash, "u" and four hex digits),
// and the typed envelope of each argument stays within six times what it
// counts for.
inline constexpr uint32_t kMaxFrameSize = static_cast<uint32_t>(6 * kMaxMessageSize + (1u << 20));

// The length prefix of a frame; the payload follows it.
std::string EncodeFrameHeader(size_t payload_size);

// Collects bytes and cuts them into frames.
class FrameReader {
public:
    enum class Result { kFrame, kNeedMore, kCorrupt };
    void Append(const char *data, size_t size) { buffer_.append(data, size); }
    Result Next(std::string *payload);

private:
    std::string buffer_;
    size_t offset_ = 0;
};

// Writes everything, retrying on EINTR; false on any other error.
bool WriteAll(int fd, const std::string &bytes);

enum class ReadResult { kFrame, kEof, kError };
// Blocks until one whole frame has arrived; kEof once the peer has gone
// (closed its end, or reset the connection by closing with data unread).
ReadResult ReadFrame(int fd, FrameReader &reader, std::string *payload);

}  // namespace orvwire

#endif  // ORVCEF_WIRE_CHANNEL_H_
