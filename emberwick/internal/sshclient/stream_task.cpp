#include "emberwick/internal/sshclient/stream_task.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

namespace emberwick::sshclient::detail {
namespace {

// GNU tail's notes while it follows: the log is back after a complaint, was replaced
// (rotation) or truncated in place. Anything else it says is a complaint.
bool isFollowingNote(std::string_view message) {
    for (const std::string_view note :
         {"has appeared", "has become accessible", "following new file", "file truncated"}) {
        if (message.find(note) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

StreamTask::StreamTask(ssh_session session, std::shared_ptr<LogFollow> follow, std::function<void()> wake,
                       std::promise<support::Result<void>> reply)
    : ChannelTask(session, follow->command()), follow_(std::move(follow)), reply_(std::move(reply)) {
    follow_->beginSession();
    follow_->target.lines->on_room(wake);
    // Runs right here when the stop came before the follow started.
    onStop_.emplace(follow_->target.stop, std::function<void()>([this, wake] {
                        stopRequested_ = true;
                        wake();
                    }));
}

StreamTask::~StreamTask() {
    onStop_.reset();
    if (!again_) end("stopped");
    // Closing the channel alone leaves tail running until it next writes; the signal ends it.
    if (!remoteClosed_ && channel_ != nullptr && ssh_channel_is_open(channel_)) {
        ssh_channel_request_send_signal(channel_, "TERM");
    }
}

void StreamTask::abandon(const support::Error& error) {
    follow_->interrupted = !stopRequested_;
    fail(error);
}

void StreamTask::fail(const support::Error& error) {
    if (!replied_) {
        replied_ = true;
        reply_.set_value(support::fail(error));
    }
    end(error.one_line());
}

void StreamTask::started() {
    replied_ = true;
    follow_->target.status->update([](StreamHealth& health) {
        health.state = StreamHealth::State::Following;
        health.reason.clear();
    });
    reply_.set_value({});
}

void StreamTask::failedToStart(support::Error error) { fail(error); }

bool StreamTask::pump() {
    if (stopRequested_) return end("stopped");
    if (!drainStream(true, [&](std::string_view bytes) { takeErrorText(bytes); })) {
        return end(channelError("connection lost").one_line());
    }
    // What was read is kept by the follow; the new session reads on from its position.
    if (again_) return false;
    while (true) {
        const bool room = deliverLines();
        if (follow_->splitter.skipped() != follow_->skippedReported) {
            follow_->skippedReported = follow_->splitter.skipped();
            follow_->target.status->update(
                [&](StreamHealth& health) { health.skippedLines = follow_->skippedReported; });
        }
        // Full: the queue wakes this thread once the consumer has made room.
        if (!room) return true;
        if (endOfOutput_) {
            const auto how = exitResult();
            return end(how ? "the remote tail ended" : how.error().one_line());
        }
        // Everything libssh holds is taken in one go and nothing more until the lines are
        // queued: each read reopens the channel window, so reading only while there is room
        // is what holds the remote tail back.
        std::optional<support::Error> unreadable;
        const auto outcome = readOnce(false, [&](std::string_view bytes) {
            if (auto taken = follow_->take(bytes); !taken) unreadable = taken.error();
        });
        if (outcome == ReadOutcome::Error) return end(channelError("connection lost").one_line());
        if (unreadable) return end(unreadable->one_line());
        if (outcome == ReadOutcome::Data) continue;
        if (outcome == ReadOutcome::Nothing && !remoteClosed_) return true;
        follow_->splitter.finish();
        endOfOutput_ = true;
    }
}

bool StreamTask::deliverLines() {
    auto& pending = follow_->pendingLines;
    while (auto line = follow_->splitter.next()) pending.push_back(std::move(*line));
    return pending.empty() || follow_->target.lines->push_from(pending);
}

void StreamTask::takeErrorText(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto lf = bytes.find('\n');
        const auto piece = bytes.substr(0, lf);
        errorText_.append(piece.substr(0, kMaxErrorText - std::min(kMaxErrorText, errorText_.size())));
        if (lf == std::string_view::npos) return;
        bytes.remove_prefix(lf + 1);
        std::string message = std::exchange(errorText_, {});
        // The login shell's own noise ("pyenv: cannot rehash") is no word on the log.
        if (!scriptStarted_) {
            scriptStarted_ = message == "@script";
            continue;
        }
        if (message.empty() || takeNote(message)) continue;
        follow_->target.status->update([&](StreamHealth& health) {
            health.state = isFollowingNote(message) ? StreamHealth::State::Following : StreamHealth::State::LogError;
            health.reason = std::move(message);
        });
    }
}

bool StreamTask::takeNote(std::string_view message) {
    if (message == "@following") {
        follow_->target.status->update([](StreamHealth& health) {
            health.state = StreamHealth::State::Following;
            health.reason.clear();
        });
        return true;
    }
    constexpr std::string_view signature = "@signature ";
    if (message.starts_with(signature)) {
        follow_->signedAs(std::string(message.substr(signature.size())));
        return true;
    }
    constexpr std::string_view rotated = "@rotated ";
    if (!message.starts_with(rotated)) return false;
    std::uint64_t size = 0;
    const auto digits = message.substr(rotated.size());
    if (std::from_chars(digits.data(), digits.data() + digits.size(), size).ec == std::errc()) follow_->rotatedAt(size);
    again_ = true;
    return true;
}

bool StreamTask::end(std::string reason) {
    follow_->target.status->update([&](StreamHealth& health) {
        if (health.state == StreamHealth::State::Ended) return;
        health.state = StreamHealth::State::Ended;
        health.reason = std::move(reason);
    });
    return false;
}

}  // namespace emberwick::sshclient::detail
