#pragma once
// A command whose whole standard output is wanted; standard error is read and dropped.

#include <chrono>
#include <future>

#include "emberwick/internal/sshclient/channel_task.hpp"
#include "emberwick/internal/sshclient/client.hpp"

namespace emberwick::sshclient::detail {

class CommandTask final : public ChannelTask {
public:
    CommandTask(ssh_session session, std::string command, std::chrono::milliseconds silenceLimit,
                std::promise<CommandResult> reply);
    void abandon(const support::Error& error) override;

private:
    // The silence is counted from the start of the command, not from the queueing.
    void started() override { lastOutput_ = std::chrono::steady_clock::now(); }
    void failedToStart(support::Error error) override;
    bool pump() override;
    void finish(support::Result<void> status);

    std::promise<CommandResult> reply_;
    std::string output_;
    std::chrono::milliseconds silenceLimit_;
    std::chrono::steady_clock::time_point lastOutput_;
};

}  // namespace emberwick::sshclient::detail
