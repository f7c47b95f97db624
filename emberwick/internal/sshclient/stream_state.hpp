#pragma once
// What the I/O thread and the holder of a LineStream share.

#include <atomic>
#include <string>

#include "emberwick/internal/sshclient/line_stream.hpp"
#include "support/bounded_queue.hpp"

namespace emberwick::sshclient::detail {

struct StreamState {
    support::BoundedQueue<std::string> lines{LineStream::kQueueCapacity};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> ended{false};
    // Set by the I/O thread when it holds a line but the queue is full; the consumer then
    // wakes it after taking lines.
    std::atomic<bool> waitingForRoom{false};
};

}  // namespace emberwick::sshclient::detail
