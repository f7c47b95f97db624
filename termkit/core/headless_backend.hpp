#pragma once
// A terminal in memory for tests and benchmarks: frames land in a ScreenModel, events are pushed
// by the caller (from any thread), writes and their bytes are counted.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "termkit/core/backend.hpp"
#include "termkit/core/screen_model.hpp"

namespace termkit::core {

class HeadlessBackend final : public Backend {
public:
    HeadlessBackend(int width, int height) : model_(width, height), size_{width, height} {}

    support::Result<Size> size() override;
    support::Result<void> write(std::string_view bytes) override;
    // The next pushed event, waiting up to `timeout` for one.
    support::Result<std::optional<Event>> poll_event(std::chrono::milliseconds timeout) override;
    support::Result<std::optional<Position>> cursor_position(std::chrono::milliseconds timeout) override;
    void wake() override;

    void push_event(Event event);
    // Resizes the screen and queues the resize event, as a terminal window would.
    void resize(int width, int height);
    // Makes the next poll_event fail with `error`, as a termination signal does on a tty.
    void fail(support::Error error);

    // Writes so far, their bytes, and one row of what the screen shows now. Any thread.
    int writes() const;
    std::size_t bytes() const;
    std::string row_text(int y) const;

    // Only while no other thread writes: the screen, the model and every byte written so far.
    const Buffer& screen() const { return model_.screen(); }
    const ScreenModel& model() const { return model_; }
    const std::string& output() const { return output_; }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    ScreenModel model_;
    Size size_;
    std::deque<Event> events_;
    bool woken_ = false;
    std::optional<support::Error> failure_;
    std::string output_;
    int writes_ = 0;
};

}  // namespace termkit::core
