#include "emberwick/internal/sshclient/command_task.hpp"

namespace emberwick::sshclient::detail {

CommandTask::CommandTask(ssh_session session, std::string command, std::chrono::milliseconds silenceLimit,
                         OutputLineSink onLine, std::promise<CommandResult> reply)
    : ChannelTask(session, std::move(command)),
      reply_(std::move(reply)),
      onLine_(std::move(onLine)),
      silenceLimit_(silenceLimit) {}

void CommandTask::abandon(const support::Error& error) { finish(support::fail(error)); }

void CommandTask::failedToStart(support::Error error) { finish(support::fail(std::move(error))); }

bool CommandTask::pump() {
    while (true) {
        // Reading lets libssh handle more packets, so the close may arrive during the reads,
        // together with data that came just before it. Only a close seen before reading
        // means that everything has been read.
        const bool closedBeforeReading = remoteClosed_;
        const auto now = std::chrono::steady_clock::now();
        const bool ok = drainStream(false,
                                    [&](std::string_view bytes) {
                                        output_.append(bytes);
                                        lastOutput_ = now;
                                    }) &&
                        drainStream(true, [](std::string_view) {});
        passOnLines();
        if (!ok) {
            // A dead connection fails every session once it has told that it is gone.
            if (!ssh_is_connected(session_)) return true;
            finish(support::fail(channelError("connection lost")));
            return false;
        }
        if (!remoteClosed_ && now - lastOutput_ > silenceLimit_) {
            // Destroying the task closes the session, which ends the remote command too.
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(silenceLimit_).count();
            finish(support::fail("the remote command wrote nothing for " + std::to_string(seconds) + " s"));
            return false;
        }
        if (!remoteClosed_) return true;
        if (closedBeforeReading) {
            finish(exitResult());
            return false;
        }
    }
}

void CommandTask::passOnLines() {
    if (!onLine_) return;
    const std::string_view output(output_);
    for (auto end = output.find('\n', scanned_); end != std::string_view::npos; end = output.find('\n', scanned_)) {
        onLine_(output.substr(lineStart_, end - lineStart_));
        lineStart_ = scanned_ = end + 1;
    }
    scanned_ = output.size();
}

void CommandTask::finish(support::Result<void> status) {
    reply_.set_value(CommandResult{std::move(output_), std::move(status)});
}

}  // namespace emberwick::sshclient::detail
