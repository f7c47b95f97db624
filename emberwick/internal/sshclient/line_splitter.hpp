#pragma once
// Cuts a byte stream into lines: the line feed and a carriage return before it are removed,
// NUL bytes at the start of a line are dropped (a file truncated in place under a writer that
// keeps its offset reads as NULs up to that offset), a last line without line feed comes out
// at the end, and a line that does not fit in 1 MiB together with its line feed is skipped and
// counted, so that one huge request cannot stop the follow.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace emberwick::sshclient {

class LineSplitter {
public:
    static constexpr std::size_t kInitialBuffer = 64 * 1024;
    static constexpr std::size_t kMaxLine = 1024 * 1024;  // including the line feed

    // maxLine other than kMaxLine only lets tests and the fuzzer reach the over-long path.
    explicit LineSplitter(std::size_t maxLine = kMaxLine);

    void append(std::string_view bytes);
    // The end of the stream: what is left becomes the last line.
    void finish() { finished_ = true; }
    // The next complete line, if any.
    std::optional<std::string> next();
    // Lines skipped so far for being over kMaxLine.
    std::uint64_t skipped() const { return skipped_; }

private:
    std::size_t maxLine_;
    std::string buffer_;
    std::size_t start_ = 0;    // first byte not yet handed out
    std::size_t scanned_ = 0;  // bytes from start_ known to hold no line feed
    bool finished_ = false;
    bool discarding_ = false;  // inside an over-long line: drop bytes up to its line feed
    std::uint64_t skipped_ = 0;
};

}  // namespace emberwick::sshclient
