/*
 * Hands the lines of a log stream to the dashboard and ties the stream's end to the done signal,
 * with a mutex guarding the stream pointer between attaching and draining.
 */
#include "emberwick/internal/tui/live_feed.hpp"

#include <thread>

#include "emberwick/internal/sshclient/line_stream.hpp"

namespace emberwick::tui {

void LiveFeed::attach(std::shared_ptr<sshclient::LineStream> stream) {
    // Still held if Stop runs at once, so Stop must not call back into this feed.
    std::lock_guard lock(mutex_);
    stream_ = stream;
    // Runs Stop right here when the signal is already given.
    stopOnDone_.emplace(done_, std::function<void()>([stream] { stream->Stop(); }));
}

std::vector<std::string> LiveFeed::drain(std::size_t max) {
    std::shared_ptr<sshclient::LineStream> stream;
    {
        // Covers just the pointer copy, so a slow Drain can't hold up attach.
        std::lock_guard lock(mutex_);
        stream = stream_;
    }
    if (!stream) return {};
    return stream->Drain(max);
}

std::vector<std::string> LiveFeed::drain(std::size_t max, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        auto lines = drain(max);
        // Checked after draining, so even zero patience gets one try.
        if (!lines.empty() || done_.stop_requested() || std::chrono::steady_clock::now() >= deadline) return lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace emberwick::tui
