#pragma once
// The log follow on the I/O thread: reads only while the line queue has room, so a slow
// consumer holds the remote tail back through the channel window instead of losing lines.
// tail's own complaints (a missing or unreadable log) arrive on standard error and become the
// stream's health.

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>

#include "emberwick/internal/sshclient/channel_task.hpp"
#include "emberwick/internal/sshclient/log_follow.hpp"

namespace emberwick::sshclient::detail {

class StreamTask final : public ChannelTask {
public:
    // wake: makes the I/O thread advance its tasks again (the stop and free room call it).
    StreamTask(ssh_session session, std::shared_ptr<LogFollow> follow, std::function<void()> wake,
               std::promise<support::Result<void>> reply);
    ~StreamTask() override;
    // The connection is gone: the follow waits for the next one.
    void abandon(const support::Error& error) override;
    // Finished only because the log was rotated: the follow goes on in a new session.
    bool again() const { return again_; }
    const std::shared_ptr<LogFollow>& follow() const { return follow_; }

private:
    // tail's messages are a line or two; anything longer is cut.
    static constexpr std::size_t kMaxErrorText = 4096;

    void started() override;
    void failedToStart(support::Error error) override;
    bool pump() override;
    // Queues complete lines while there is room; false when the queue is full.
    bool deliverLines();
    void takeErrorText(std::string_view bytes);
    // A line of the script's own on standard error; false when it is none.
    bool takeNote(std::string_view message);
    void fail(const support::Error& error);
    bool end(std::string reason);

    std::shared_ptr<LogFollow> follow_;
    std::promise<support::Result<void>> reply_;
    bool replied_ = false;
    std::atomic<bool> stopRequested_{false};
    std::optional<std::stop_callback<std::function<void()>>> onStop_;
    std::string errorText_;       // standard error since its last line feed
    bool scriptStarted_ = false;  // its marker seen on standard error
    bool endOfOutput_ = false;
    bool again_ = false;
};

}  // namespace emberwick::sshclient::detail
