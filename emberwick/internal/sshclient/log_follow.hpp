#pragma once
// One follow of the log as it lasts across sessions and connections: where its lines go, what
// was read but not yet delivered, and the position (inode and byte) of what has been read, so
// that the next session reads on from exactly there. Touched by one I/O thread at a time: a
// new session starts only after the last one has let go of it.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "emberwick/internal/sshclient/follow_script.hpp"
#include "emberwick/internal/sshclient/line_splitter.hpp"
#include "emberwick/internal/sshclient/stream_status.hpp"
#include "support/bounded_queue.hpp"
#include "support/result.hpp"

namespace emberwick::sshclient::detail {

struct StreamTarget {
    std::shared_ptr<support::BoundedQueue<std::string>> lines;
    std::shared_ptr<StreamStatus> status;
    std::stop_token stop;  // ends the follow
};

class LogFollow {
public:
    LogFollow(std::string logPath, StreamTarget target) : target(std::move(target)), logPath_(std::move(logPath)) {}

    // The remote command for the next session: from the position when there is one.
    std::string command() const { return followScript(logPath_, position_); }
    // A new session's output starts with a header.
    void beginSession() {
        phase_ = Phase::Preamble;
        header_.clear();
        preambleSize_ = 0;
    }
    // Takes the session's standard output; fails when it is not what the script writes.
    support::Result<void> take(std::string_view bytes);
    // The followed file's signature, learnt once it had 64 bytes.
    void signedAs(std::string signature) {
        if (position_) position_->signature = std::move(signature);
    }
    // The followed file was rotated away when it held `size` bytes.
    void rotatedAt(std::uint64_t size) { rotatedSize_ = size; }
    const std::optional<LogPosition>& position() const { return position_; }

    StreamTarget target;
    LineSplitter splitter;
    std::deque<std::string> pendingLines;  // cut from one read, waiting for room
    std::uint64_t skippedReported = 0;
    // The session ended under the follow (connection lost, log rotated): another one takes it on.
    bool interrupted = false;

    bool wanted() const { return !target.stop.stop_requested(); }

private:
    enum class Phase { Preamble, Header, Rest, Current };
    // Longer than any header the script writes.
    static constexpr std::size_t kMaxHeader = 128;
    // What a login shell's start-up files may print before the script starts.
    static constexpr std::size_t kMaxPreamble = 64 * 1024;

    support::Result<void> takeHeader(std::string_view header);
    void feed(std::string_view bytes);
    // The end of a rotated file: a last line without line feed is complete there.
    void endOfFile();
    void reportGone(std::uint64_t offset);

    std::string logPath_;
    std::optional<LogPosition> position_;
    std::optional<std::uint64_t> rotatedSize_;
    Phase phase_ = Phase::Preamble;
    std::string header_;
    std::size_t preambleSize_ = 0;
    std::uint64_t rest_ = 0;  // bytes of the rotated file still to come
    bool midLine_ = false;    // the last byte fed was no line feed
};

}  // namespace emberwick::sshclient::detail
