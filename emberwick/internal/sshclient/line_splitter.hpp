#pragma once
// Cuts a byte stream into lines: the line feed and a carriage return before it are removed,
// a last line without line feed comes out at the end, and a line that does not fit in 1 MiB
// together with its line feed ends the stream.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace emberwick::sshclient {

class LineSplitter {
public:
    static constexpr std::size_t kInitialBuffer = 64 * 1024;
    static constexpr std::size_t kMaxLine = 1024 * 1024;  // including the line feed

    LineSplitter();

    void append(std::string_view bytes);
    // The end of the stream: what is left becomes the last line.
    void finish() { finished_ = true; }
    // The next complete line, if any.
    std::optional<std::string> next();
    // True once a line too long for the buffer was met; no more lines come out after that.
    bool overLong() const { return overLong_; }

private:
    std::string buffer_;
    std::size_t start_ = 0;    // first byte not yet handed out
    std::size_t scanned_ = 0;  // bytes from start_ known to hold no line feed
    bool finished_ = false;
    bool overLong_ = false;
};

}  // namespace emberwick::sshclient
