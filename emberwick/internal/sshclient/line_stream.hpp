#pragma once
// The live follow of the access log: the bounded line queue and the done signal in one handle.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace emberwick::sshclient {

namespace detail {
class Connection;
struct StreamState;
}  // namespace detail

class LineStream {
public:
    static constexpr std::size_t kQueueCapacity = 8192;

    LineStream(std::shared_ptr<detail::Connection> connection, std::shared_ptr<detail::StreamState> state);
    LineStream(const LineStream&) = delete;
    LineStream& operator=(const LineStream&) = delete;
    // Signals done: a stream outliving its owner would keep the remote tail alive.
    ~LineStream();

    // Takes up to `max` waiting lines, oldest first, without blocking.
    std::vector<std::string> Drain(std::size_t max);
    // The done signal: ends the remote follow and the reader. Idempotent, never blocks.
    void Stop();
    // False once the follow has ended (end of output, over-long line, lost connection) or
    // Stop was called. Lines queued before that can still be drained.
    bool Running() const;
    // Lines waiting in the queue (never more than kQueueCapacity).
    std::size_t Size() const;

private:
    std::shared_ptr<detail::Connection> connection_;
    std::shared_ptr<detail::StreamState> state_;
};

}  // namespace emberwick::sshclient
