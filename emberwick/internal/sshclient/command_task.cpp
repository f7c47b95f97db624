#include "emberwick/internal/sshclient/command_task.hpp"

namespace emberwick::sshclient::detail {

CommandTask::CommandTask(ssh_session session, std::string command, std::promise<CommandResult> reply)
    : ChannelTask(session, std::move(command)), reply_(std::move(reply)) {}

void CommandTask::abandon(const support::Error& error) { finish(support::fail(error)); }

void CommandTask::failedToStart(support::Error error) { finish(support::fail(std::move(error))); }

bool CommandTask::pump() {
    while (true) {
        // Reading lets libssh handle more packets, so the close may arrive during the reads,
        // together with data that came just before it. Only a close seen before reading
        // means that everything has been read.
        const bool closedBeforeReading = remoteClosed_;
        const bool ok = drainStream(false, [&](std::string_view bytes) { output_.append(bytes); }) &&
                        drainStream(true, [](std::string_view) {});
        if (!ok) {
            finish(support::fail(channelError("connection lost")));
            return false;
        }
        if (!remoteClosed_) return true;
        if (closedBeforeReading) {
            finish(exitResult());
            return false;
        }
    }
}

void CommandTask::finish(support::Result<void> status) {
    reply_.set_value(CommandResult{std::move(output_), std::move(status)});
}

}  // namespace emberwick::sshclient::detail
