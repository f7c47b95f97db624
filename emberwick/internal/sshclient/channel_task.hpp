#pragma once
// One SSH session (channel) on the I/O thread: opening it, starting the command, and the
// exit and close notifications. Subclasses read the output.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include "support/result.hpp"

namespace emberwick::sshclient::detail {

class ChannelTask {
public:
    ChannelTask(ssh_session session, std::string command);
    ChannelTask(const ChannelTask&) = delete;
    ChannelTask& operator=(const ChannelTask&) = delete;
    virtual ~ChannelTask();

    // Moves the task on as far as it can go without waiting; false once it has finished (its
    // result delivered) and can be destroyed. mayRetryOpen: other sessions are open, so a
    // refused open is likely sshd still counting sessions that were just closed.
    bool advance(bool mayRetryOpen);
    // The connection is gone: deliver `error` as the result.
    virtual void abandon(const support::Error& error) = 0;

protected:
    virtual void started() = 0;
    virtual void failedToStart(support::Error error) = 0;
    // Reads what has arrived; false once finished.
    virtual bool pump() = 0;

    enum class ReadOutcome { Data, Nothing, EndOfFile, Error };
    // One read of what libssh holds for one stream (all of it), passed to `sink`.
    template <typename Sink>
    ReadOutcome readOnce(bool standardError, Sink&& sink);
    // Reads until nothing is left for now. False on a channel error.
    template <typename Sink>
    bool drainStream(bool standardError, Sink&& sink);
    // How the remote command ended, from the exit notifications.
    support::Result<void> exitResult() const;
    support::Error channelError(std::string_view context) const;

    ssh_session session_;
    ssh_channel channel_;
    bool remoteClosed_ = false;

private:
    enum class Phase { Opening, Starting, Running };

    static void onClose(ssh_session, ssh_channel, void* self);
    static void onExitStatus(ssh_session, ssh_channel, int status, void* self);
    static void onExitSignal(ssh_session, ssh_channel, const char* signal, int core, const char* message,
                             const char* language, void* self);

    // sshd frees a closed session only after it has handled the packets read with the close,
    // so an open sent right behind closes can be refused though the limit was kept.
    static constexpr int kMaxOpenRetries = 100;

    void attach();
    void detach();

    std::string command_;
    Phase phase_ = Phase::Opening;
    int openRetries_ = 0;
    ssh_channel_callbacks_struct callbacks_{};
    std::optional<int> exitStatus_;
    std::optional<std::string> exitSignal_;
    std::vector<char> scratch_;
};

template <typename Sink>
ChannelTask::ReadOutcome ChannelTask::readOnce(bool standardError, Sink&& sink) {
    const int which = standardError ? 1 : 0;
    const int available = ssh_channel_poll(channel_, which);
    if (available == SSH_ERROR) return ReadOutcome::Error;
    if (available == SSH_EOF) return ReadOutcome::EndOfFile;
    if (available <= 0) return ReadOutcome::Nothing;
    scratch_.resize(static_cast<std::size_t>(available));
    const int n = ssh_channel_read_nonblocking(channel_, scratch_.data(), static_cast<uint32_t>(available), which);
    if (n == SSH_ERROR) return ReadOutcome::Error;
    if (n <= 0) return ReadOutcome::Nothing;
    sink(std::string_view(scratch_.data(), static_cast<std::size_t>(n)));
    return ReadOutcome::Data;
}

template <typename Sink>
bool ChannelTask::drainStream(bool standardError, Sink&& sink) {
    while (true) {
        const auto outcome = readOnce(standardError, sink);
        if (outcome == ReadOutcome::Error) return false;
        if (outcome != ReadOutcome::Data) return true;
    }
}

}  // namespace emberwick::sshclient::detail
