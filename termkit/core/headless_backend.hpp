#pragma once
// A terminal in memory for tests: frames land in a ScreenModel, events come from a script.

#include <deque>
#include <string>

#include "termkit/core/backend.hpp"
#include "termkit/core/screen_model.hpp"

namespace termkit::core {

class HeadlessBackend final : public Backend {
public:
    HeadlessBackend(int width, int height) : model_(width, height), size_{width, height} {}

    support::Result<Size> size() override { return size_; }
    support::Result<void> write(std::string_view bytes) override;
    // The next scripted event; nothing when the script is empty (the timeout is not waited).
    support::Result<std::optional<Event>> poll_event(std::chrono::milliseconds timeout) override;
    support::Result<std::optional<Position>> cursor_position(std::chrono::milliseconds timeout) override;

    void push_event(Event event) { events_.push_back(std::move(event)); }
    // Resizes the screen and queues the resize event, as a terminal window would.
    void resize(int width, int height);

    // What the screen shows now.
    const Buffer& screen() const { return model_.screen(); }
    const ScreenModel& model() const { return model_; }
    // All bytes written so far, and the number of writes.
    const std::string& output() const { return output_; }
    int writes() const { return writes_; }

private:
    ScreenModel model_;
    Size size_;
    std::deque<Event> events_;
    std::string output_;
    int writes_ = 0;
};

}  // namespace termkit::core
