/*
 * Runs one remote command on its own libssh channel, a step per call. advance() goes from opening
 * the channel through the exec request to pump(), and keeps its phase while libssh answers
 * SSH_AGAIN, so the caller has to call again. Callbacks record the close and the exit status or
 * signal; exitResult() turns the latter two into success or an error.
 */
#include "emberwick/internal/sshclient/channel_task.hpp"

namespace emberwick::sshclient::detail {

ChannelTask::ChannelTask(ssh_session session, std::string command)
    : session_(session), channel_(nullptr), command_(std::move(command)) {
    // libssh gets the address of callbacks_ and, through userdata, of this object, so neither may
    // move while attached.
    ssh_callbacks_init(&callbacks_);
    callbacks_.userdata = this;
    callbacks_.channel_close_function = &ChannelTask::onClose;
    callbacks_.channel_exit_status_function = &ChannelTask::onExitStatus;
    callbacks_.channel_exit_signal_function = &ChannelTask::onExitSignal;
    attach();
}

ChannelTask::~ChannelTask() { detach(); }

void ChannelTask::attach() {
    channel_ = ssh_channel_new(session_);
    // A null channel is left for advance() to report, since the constructor returns no error.
    if (channel_ != nullptr) ssh_add_channel_callbacks(channel_, &callbacks_);
}

void ChannelTask::detach() {
    if (channel_ == nullptr) return;
    // libssh may call back for a freed channel until the server's close arrives.
    ssh_remove_channel_callbacks(channel_, &callbacks_);
    if (ssh_channel_is_open(channel_)) ssh_channel_close(channel_);
    ssh_channel_free(channel_);
    channel_ = nullptr;
}

bool ChannelTask::advance(bool mayRetryOpen) {
    if (channel_ == nullptr) {
        failedToStart(support::Error(std::string("open session: ") + ssh_get_error(session_)));
        return false;
    }
    switch (phase_) {
        case Phase::Opening: {
            const int rc = ssh_channel_open_session(channel_);
            if (rc == SSH_AGAIN) return true;
            if (rc != SSH_OK) {
                // A failed channel is replaced by a new one and the phase stays Opening. With a
                // limit of 2, the third failure would be final.
                if (mayRetryOpen && openRetries_ < kMaxOpenRetries) {
                    ++openRetries_;
                    detach();
                    attach();
                    return true;
                }
                failedToStart(channelError("open session"));
                return false;
            }
            // Stored before the exec request, so that SSH_AGAIN there resumes at Starting and does
            // not open the channel twice.
            phase_ = Phase::Starting;
            [[fallthrough]];
        }
        case Phase::Starting: {
            const int rc = ssh_channel_request_exec(channel_, command_.c_str());
            if (rc == SSH_AGAIN) return true;
            if (rc != SSH_OK) {
                failedToStart(channelError("start command"));
                return false;
            }
            // Set before started(), so later calls go straight to pump() and started() runs once.
            phase_ = Phase::Running;
            started();
            [[fallthrough]];
        }
        case Phase::Running: return pump();
    }
    return false;
}

support::Result<void> ChannelTask::exitResult() const {
    // A status wins over a signal; having neither counts as failure, never as success.
    if (exitStatus_) {
        if (*exitStatus_ == 0) return {};
        return support::fail("remote command exited with status " + std::to_string(*exitStatus_));
    }
    if (exitSignal_) return support::fail("remote command killed by signal " + *exitSignal_);
    return support::fail("remote command ended without exit status or exit signal");
}

support::Error ChannelTask::channelError(std::string_view context) const {
    return support::Error(std::string(context) + ": " + ssh_get_error(session_));
}

void ChannelTask::onClose(ssh_session, ssh_channel, void* self) {
    static_cast<ChannelTask*>(self)->remoteClosed_ = true;
}

void ChannelTask::onExitStatus(ssh_session, ssh_channel, int status, void* self) {
    static_cast<ChannelTask*>(self)->exitStatus_ = status;
}

void ChannelTask::onExitSignal(ssh_session, ssh_channel, const char* signal, int, const char*, const char*,
                               void* self) {
    // The "?" keeps a nameless signal recorded, so exitResult() still reports a kill.
    static_cast<ChannelTask*>(self)->exitSignal_ = signal == nullptr ? "?" : signal;
}

}  // namespace emberwick::sshclient::detail
