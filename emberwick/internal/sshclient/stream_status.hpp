#pragma once
// How the live follow of the log is doing, as data the dashboard shows: written by the SSH
// I/O thread, read by anyone.

#include <cstdint>
#include <mutex>
#include <string>

namespace emberwick::sshclient {

struct StreamHealth {
    enum class State {
        Starting,   // the remote tail is being started
        Following,  // tail runs and nothing is wrong
        LogError,   // tail runs but says it cannot read the log (its message in `reason`)
        Ended,      // the follow is over: stopped, tail exited, or the connection is gone
    };
    State state = State::Starting;
    std::string reason;              // the remote tail's last complaint, or why the follow ended
    std::uint64_t skippedLines = 0;  // lines over the length cap, skipped
    std::string gap;                 // what of the log could not be read after an outage, if any
    std::uint64_t version = 0;       // grows with every change, so a reader can tell news

    bool running() const { return state != State::Ended; }
};

class StreamStatus {
public:
    StreamHealth get() const {
        std::lock_guard lock(mutex_);
        return health_;
    }
    // Applies `change` to the health and counts it as news.
    template <typename Change>
    void update(Change&& change) {
        std::lock_guard lock(mutex_);
        change(health_);
        ++health_.version;
    }

private:
    mutable std::mutex mutex_;
    StreamHealth health_;
};

}  // namespace emberwick::sshclient
