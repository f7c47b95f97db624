/*
 * Plays the terminal in memory: written bytes go through the screen model, and poll_event hands
 * out what other threads queued. One mutex guards the state used here, and each method that gives
 * poll_event a reason to return notifies changed_ after releasing it.
 */
#include "termkit/core/headless_backend.hpp"

namespace termkit::core {

support::Result<Size> HeadlessBackend::size() {
    std::lock_guard lock(mutex_);
    return size_;
}

support::Result<void> HeadlessBackend::write(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    model_.feed(bytes);
    output_ += bytes;
    ++writes_;
    return {};
}

support::Result<std::optional<Event>> HeadlessBackend::poll_event(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping too, so a wake or event that came earlier is not
    // missed.
    changed_.wait_for(lock, timeout, [this] { return woken_ || failure_ || !events_.empty(); });
    // Several wakes before a poll count as one, and a poll that returns an event or a failure uses
    // them up as well.
    woken_ = false;
    // A failure goes ahead of queued events and stays set, so later polls fail too.
    if (failure_) return std::unexpected(*failure_);
    if (events_.empty()) return std::nullopt;
    Event next = std::move(events_.front());
    events_.pop_front();
    return next;
}

support::Result<std::optional<Position>> HeadlessBackend::cursor_position(std::chrono::milliseconds) {
    std::lock_guard lock(mutex_);
    return model_.cursor();
}

void HeadlessBackend::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

void HeadlessBackend::push_event(Event event) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    changed_.notify_all();
}

void HeadlessBackend::resize(int width, int height) {
    {
        std::lock_guard lock(mutex_);
        // Model, size and event change under one lock, so whoever receives the event finds the new
        // size in place.
        model_.resize(width, height);
        size_ = {width, height};
        events_.emplace_back(std::in_place_type<ResizeEvent>, width, height);
    }
    changed_.notify_all();
}

void HeadlessBackend::fail(support::Error error) {
    {
        std::lock_guard lock(mutex_);
        failure_ = std::move(error);
    }
    changed_.notify_all();
}

int HeadlessBackend::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::size_t HeadlessBackend::bytes() const {
    std::lock_guard lock(mutex_);
    return output_.size();
}

std::string HeadlessBackend::row_text(int y) const {
    std::lock_guard lock(mutex_);
    return model_.screen().row_text(y);
}

}  // namespace termkit::core
