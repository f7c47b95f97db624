#include "termkit/core/headless_backend.hpp"

namespace termkit::core {

support::Result<void> HeadlessBackend::write(std::string_view bytes) {
    model_.feed(bytes);
    output_ += bytes;
    ++writes_;
    return {};
}

support::Result<std::optional<Event>> HeadlessBackend::poll_event(std::chrono::milliseconds) {
    if (events_.empty()) return std::nullopt;
    Event next = std::move(events_.front());
    events_.pop_front();
    return next;
}

support::Result<std::optional<Position>> HeadlessBackend::cursor_position(std::chrono::milliseconds) {
    return model_.cursor();
}

void HeadlessBackend::resize(int width, int height) {
    model_.resize(width, height);
    size_ = {width, height};
    events_.emplace_back(std::in_place_type<ResizeEvent>, width, height);
}

}  // namespace termkit::core
