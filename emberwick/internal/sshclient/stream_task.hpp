#pragma once
// The log follow on the I/O thread: reads only while the line queue has room, so a slow
// consumer holds the remote tail back through the channel window instead of losing lines.
// tail's own complaints (a missing or unreadable log) arrive on standard error and become the
// stream's health.

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>

#include "emberwick/internal/sshclient/channel_task.hpp"
#include "emberwick/internal/sshclient/line_splitter.hpp"
#include "emberwick/internal/sshclient/stream_status.hpp"
#include "support/bounded_queue.hpp"

namespace emberwick::sshclient::detail {

struct StreamTarget {
    std::shared_ptr<support::BoundedQueue<std::string>> lines;
    std::shared_ptr<StreamStatus> status;
    std::stop_token stop;  // ends the follow
};

class StreamTask final : public ChannelTask {
public:
    // wake: makes the I/O thread advance its tasks again (the stop and free room call it).
    StreamTask(ssh_session session, std::string command, StreamTarget target, std::function<void()> wake,
               std::promise<support::Result<void>> reply);
    ~StreamTask() override;
    void abandon(const support::Error& error) override;

private:
    // tail's messages are a line or two; anything longer is cut.
    static constexpr std::size_t kMaxErrorText = 4096;

    void started() override;
    void failedToStart(support::Error error) override;
    bool pump() override;
    // Queues complete lines while there is room; false when the queue is full.
    bool deliverLines();
    void takeErrorText(std::string_view bytes);
    bool end(std::string reason);

    StreamTarget target_;
    std::promise<support::Result<void>> reply_;
    bool replied_ = false;
    std::atomic<bool> stopRequested_{false};
    std::optional<std::stop_callback<std::function<void()>>> onStop_;
    LineSplitter splitter_;
    std::deque<std::string> pendingLines_;  // cut from one read, waiting for room
    std::string errorText_;                 // standard error since its last line feed
    std::uint64_t skippedReported_ = 0;
    bool endOfOutput_ = false;
};

}  // namespace emberwick::sshclient::detail
