/*
 * Lets a consumer take lines from the queue in state_ and ask for the follow to end. Both paths
 * change state_ before they call Wake, so the connection can see the change once woken.
 */
#include "emberwick/internal/sshclient/line_stream.hpp"

#include "emberwick/internal/sshclient/connection.hpp"
#include "emberwick/internal/sshclient/stream_state.hpp"

namespace emberwick::sshclient {

LineStream::LineStream(std::shared_ptr<detail::Connection> connection, std::shared_ptr<detail::StreamState> state)
    : connection_(std::move(connection)), state_(std::move(state)) {}

LineStream::~LineStream() { Stop(); }

std::vector<std::string> LineStream::Drain(std::size_t max) {
    std::vector<std::string> lines;
    while (lines.size() < max) {
        auto line = state_->lines.try_pop();
        if (!line) break;
        lines.push_back(std::move(*line));
    }
    // exchange clears the flag as it reads it, so one wait for room leads to one Wake; with
    // nothing taken there is no new room to announce.
    if (!lines.empty() && state_->waitingForRoom.exchange(false)) connection_->Wake();
    return lines;
}

void LineStream::Stop() {
    if (!state_->stopRequested.exchange(true)) connection_->Wake();
}

bool LineStream::Running() const { return !state_->ended && !state_->stopRequested; }

std::size_t LineStream::Size() const { return state_->lines.size(); }

}  // namespace emberwick::sshclient
