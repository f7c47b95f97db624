#pragma once
// A command whose whole standard output is wanted; standard error is read and dropped.

#include <future>

#include "emberwick/internal/sshclient/channel_task.hpp"
#include "emberwick/internal/sshclient/client.hpp"

namespace emberwick::sshclient::detail {

class CommandTask final : public ChannelTask {
public:
    CommandTask(ssh_session session, std::string command, std::promise<CommandResult> reply);
    void abandon(const support::Error& error) override;

private:
    void started() override {}
    void failedToStart(support::Error error) override;
    bool pump() override;
    void finish(support::Result<void> status);

    std::promise<CommandResult> reply_;
    std::string output_;
};

}  // namespace emberwick::sshclient::detail
