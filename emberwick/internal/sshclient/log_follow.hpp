#pragma once
// One follow of the log as it lasts across connections: where its lines go, and what was
// read but not yet delivered, so that the session that carries it can change under it.
// Touched by one I/O thread at a time: the next connection starts only after the last one
// has let go of it.

#include <cstdint>
#include <deque>
#include <memory>
#include <stop_token>
#include <string>

#include "emberwick/internal/sshclient/line_splitter.hpp"
#include "emberwick/internal/sshclient/stream_status.hpp"
#include "support/bounded_queue.hpp"

namespace emberwick::sshclient::detail {

struct StreamTarget {
    std::shared_ptr<support::BoundedQueue<std::string>> lines;
    std::shared_ptr<StreamStatus> status;
    std::stop_token stop;  // ends the follow
};

struct LogFollow {
    LogFollow(std::string command, StreamTarget target) : command(std::move(command)), target(std::move(target)) {}

    std::string command;  // the remote command that follows the log
    StreamTarget target;
    LineSplitter splitter;
    std::deque<std::string> pendingLines;  // cut from one read, waiting for room
    std::uint64_t skippedReported = 0;
    // The connection went away under the follow: the next connection takes it on.
    bool interrupted = false;

    bool wanted() const { return !target.stop.stop_requested(); }
};

}  // namespace emberwick::sshclient::detail
