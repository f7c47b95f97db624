/*
 * Plays both ends of a terminal over one mutex-guarded state. push, fail and wake change that
 * state under the lock and signal a condition variable; wait sleeps on it and hands over the whole
 * queue at once. Output goes the other way: write counts and feeds bytes into the screen model,
 * which row_text reads back.
 */
#include "termkit/elm/headless_terminal.hpp"

namespace termkit::elm {

HeadlessTerminal::HeadlessTerminal(core::Size size) : size_(size), screen_(size.width, size.height) {}

void HeadlessTerminal::push(TerminalEvent event) {
    {
        std::lock_guard lock(mutex_);
        // Resized before the event is queued, under the same lock, so whoever receives the message
        // already sees the new size().
        if (const auto* resized = std::get_if<WindowSizeMsg>(&event)) {
            size_ = {resized->width, resized->height};
            screen_.resize(resized->width, resized->height);
        }
        events_.push_back(std::move(event));
    }
    changed_.notify_all();
}

core::Size HeadlessTerminal::size() const {
    std::lock_guard lock(mutex_);
    return size_;
}

support::Result<std::vector<TerminalEvent>> HeadlessTerminal::wait(
    std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    // Tested before sleeping too, so a signal sent before wait began is not lost.
    const auto ready = [this] { return woken_ || failure_ || !events_.empty(); };
    if (deadline) {
        changed_.wait_until(lock, *deadline, ready);
    } else {
        changed_.wait(lock, ready);
    }
    // One wait uses up the wake, however many calls set it.
    woken_ = false;
    // A failure wins over queued events and stays set, so later waits fail as well.
    if (failure_) return support::fail(*failure_);
    // After a timeout or a bare wake this vector is empty, which is not an error.
    std::vector<TerminalEvent> out(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
    events_.clear();
    return out;
}

void HeadlessTerminal::fail(support::Error error) {
    {
        std::lock_guard lock(mutex_);
        failure_ = std::move(error);
    }
    changed_.notify_all();
}

void HeadlessTerminal::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

support::Result<void> HeadlessTerminal::write(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    ++frames_;
    bytes_ += bytes.size();
    screen_.feed(bytes);
    return {};
}

std::size_t HeadlessTerminal::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::size_t HeadlessTerminal::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::string HeadlessTerminal::row_text(int y) const {
    std::lock_guard lock(mutex_);
    return screen_.screen().row_text(y);
}

}  // namespace termkit::elm
