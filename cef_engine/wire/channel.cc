#include "wire/channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace orvwire {

std::string EncodeFrameHeader(size_t payload_size) {
    std::string out;
    uint32_t n = static_cast<uint32_t>(payload_size);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    return out;
}

FrameReader::Result FrameReader::Next(std::string *payload) {
    if (buffer_.size() - offset_ < 4)
        return Result::kNeedMore;
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= static_cast<uint32_t>(static_cast<unsigned char>(buffer_[offset_ + i])) << (8 * i);
    if (n > kMaxFrameSize)
        return Result::kCorrupt;
    if (buffer_.size() - offset_ - 4 < n) {
        // Room for the whole frame at once rather than growing step by step.
        buffer_.reserve(offset_ + 4 + n);
        return Result::kNeedMore;
    }
    payload->assign(buffer_, offset_ + 4, n);
    offset_ += 4 + n;
    // Drop consumed bytes once they make up most of the buffer.
    if (offset_ > 4096 && offset_ * 2 > buffer_.size()) {
        buffer_.erase(0, offset_);
        offset_ = 0;
    }
    return Result::kFrame;
}

bool WriteAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A socket whose peer has gone must give an error, not SIGPIPE.
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK)
            n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

ReadResult ReadFrame(int fd, FrameReader &reader, std::string *payload) {
    char buffer[65536];
    for (;;) {
        switch (reader.Next(payload)) {
            case FrameReader::Result::kFrame:
                return ReadResult::kFrame;
            case FrameReader::Result::kCorrupt:
                return ReadResult::kError;
            case FrameReader::Result::kNeedMore:
                break;
        }
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // A peer that closes its end with our frames still unread resets the
        // connection instead of ending it: it has gone away all the same.
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return ReadResult::kEof;
        if (n < 0)
            return ReadResult::kError;
        reader.Append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace orvwire
