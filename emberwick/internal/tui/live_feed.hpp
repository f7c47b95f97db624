#pragma once
// The log follow as the dashboard sees it: started on one worker, drained by others, and
// stopped by the done signal, which may come before the follow has even started.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace emberwick::sshclient {
class LineStream;
}

namespace emberwick::tui {

class LiveFeed {
public:
    explicit LiveFeed(std::stop_token done) : done_(std::move(done)) {}

    // Keeps the started follow; stops it at once when the done signal came first.
    void attach(std::shared_ptr<sshclient::LineStream> stream);
    // Up to `max` waiting lines, oldest first; none before the follow has started.
    std::vector<std::string> drain(std::size_t max);
    // The same, but waits up to `patience` for the first line when none is waiting.
    std::vector<std::string> drain(std::size_t max, std::chrono::milliseconds patience);

private:
    std::stop_token done_;
    std::mutex mutex_;
    std::shared_ptr<sshclient::LineStream> stream_;
    std::optional<std::stop_callback<std::function<void()>>> stopOnDone_;
};

}  // namespace emberwick::tui
