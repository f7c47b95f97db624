#include "emberwick/internal/sshclient/stream_task.hpp"

namespace emberwick::sshclient::detail {

StreamTask::StreamTask(ssh_session session, std::string command, std::shared_ptr<StreamState> state,
                       std::promise<support::Result<void>> reply)
    : ChannelTask(session, std::move(command)), state_(std::move(state)), reply_(std::move(reply)) {}

StreamTask::~StreamTask() {
    state_->ended = true;
    // Closing the channel alone leaves tail running until it next writes; the signal ends it.
    if (!remoteClosed_ && channel_ != nullptr && ssh_channel_is_open(channel_)) {
        ssh_channel_request_send_signal(channel_, "TERM");
    }
}

void StreamTask::abandon(const support::Error& error) {
    if (!replied_) {
        replied_ = true;
        reply_.set_value(support::fail(error));
    }
}

void StreamTask::started() {
    replied_ = true;
    reply_.set_value({});
}

void StreamTask::failedToStart(support::Error error) { abandon(error); }

bool StreamTask::pump() {
    if (state_->stopRequested) return end();
    if (!drainStream(true, [](std::string_view) {})) return end();
    while (true) {
        if (!deliverLines()) {
            state_->waitingForRoom = true;
            // The consumer may have made room before it could see the flag.
            if (state_->lines.size() >= state_->lines.capacity()) return true;
            state_->waitingForRoom = false;
            continue;
        }
        if (splitter_.overLong() || endOfOutput_) return end();
        // Everything libssh holds is taken in one go and nothing more until the lines are
        // queued: each read reopens the channel window, so reading only while there is room
        // is what holds the remote tail back.
        const auto outcome = readOnce(false, [&](std::string_view bytes) { splitter_.append(bytes); });
        if (outcome == ReadOutcome::Error) return end();
        if (outcome == ReadOutcome::Data) continue;
        if (outcome == ReadOutcome::Nothing && !remoteClosed_) return true;
        splitter_.finish();
        endOfOutput_ = true;
    }
}

bool StreamTask::deliverLines() {
    while (true) {
        if (!heldLine_) heldLine_ = splitter_.next();
        if (!heldLine_) return true;
        if (state_->lines.size() >= state_->lines.capacity()) return false;
        // The only producer: with room seen above, push cannot block.
        state_->lines.push(std::move(*heldLine_), std::stop_token{});
        heldLine_.reset();
    }
}

bool StreamTask::end() {
    state_->ended = true;
    return false;
}

}  // namespace emberwick::sshclient::detail
