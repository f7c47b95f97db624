#pragma once
// A command whose whole standard output is wanted; standard error is read and dropped. An
// optional sink sees the output line by line while it comes.

#include <chrono>
#include <future>

#include "emberwick/internal/sshclient/channel_task.hpp"
#include "emberwick/internal/sshclient/client.hpp"

namespace emberwick::sshclient::detail {

class CommandTask final : public ChannelTask {
public:
    CommandTask(ssh_session session, std::string command, std::chrono::milliseconds silenceLimit, OutputLineSink onLine,
                std::promise<CommandResult> reply);
    void abandon(const support::Error& error) override;

private:
    // The silence is counted from the start of the command, not from the queueing.
    void started() override { lastOutput_ = std::chrono::steady_clock::now(); }
    void failedToStart(support::Error error) override;
    bool pump() override;
    void finish(support::Result<void> status);
    // Hands the lines completed since the last call to onLine_.
    void passOnLines();

    std::promise<CommandResult> reply_;
    std::string output_;
    OutputLineSink onLine_;
    std::size_t lineStart_ = 0;  // of the first line of output_ not yet passed on
    std::size_t scanned_ = 0;    // output_ up to here holds no line feed after lineStart_
    std::chrono::milliseconds silenceLimit_;
    std::chrono::steady_clock::time_point lastOutput_;
};

}  // namespace emberwick::sshclient::detail
