#include "emberwick/internal/tui/live_feed.hpp"

#include "emberwick/internal/sshclient/line_stream.hpp"

namespace emberwick::tui {

void LiveFeed::attach(std::shared_ptr<sshclient::LineStream> stream) {
    std::lock_guard lock(mutex_);
    stream_ = stream;
    // Runs Stop right here when the signal is already given.
    stopOnDone_.emplace(done_, std::function<void()>([stream] { stream->Stop(); }));
}

std::vector<std::string> LiveFeed::drain(std::size_t max) {
    std::shared_ptr<sshclient::LineStream> stream;
    {
        std::lock_guard lock(mutex_);
        stream = stream_;
    }
    if (!stream) return {};
    return stream->Drain(max);
}

}  // namespace emberwick::tui
