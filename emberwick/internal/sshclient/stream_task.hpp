#pragma once
// The log follow on the I/O thread: reads only while the line queue has room, so a slow
// consumer holds the remote tail back through the channel window instead of losing lines.

#include <future>
#include <memory>
#include <optional>

#include "emberwick/internal/sshclient/channel_task.hpp"
#include "emberwick/internal/sshclient/line_splitter.hpp"
#include "emberwick/internal/sshclient/stream_state.hpp"

namespace emberwick::sshclient::detail {

class StreamTask final : public ChannelTask {
public:
    StreamTask(ssh_session session, std::string command, std::shared_ptr<StreamState> state,
               std::promise<support::Result<void>> reply);
    ~StreamTask() override;
    void abandon(const support::Error& error) override;

private:
    void started() override;
    void failedToStart(support::Error error) override;
    bool pump() override;
    // Queues complete lines while there is room; false when the queue is full.
    bool deliverLines();
    bool end();

    std::shared_ptr<StreamState> state_;
    std::promise<support::Result<void>> reply_;
    bool replied_ = false;
    LineSplitter splitter_;
    std::optional<std::string> heldLine_;  // cut from the stream, waiting for room
    bool endOfOutput_ = false;
};

}  // namespace emberwick::sshclient::detail
