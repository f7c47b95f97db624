/*
 * Each frame is rendered into a back buffer and encoded as a difference from the front one, and
 * buffer, encoder and screen stay in step because a clear is reported to the encoder only after it
 * was written.
 */
#include "termkit/core/terminal.hpp"

#include <cstdio>

namespace termkit::core {

Terminal::~Terminal() {
    // Without a draw, the cursor was never touched here.
    if (!drawn_ || encoder_.cursor_shown()) return;
    if (auto shown = backend_.write("\x1b[?25h"); !shown)
        std::fprintf(stderr, "Failed to show the cursor: %s\n", shown.error().one_line().c_str());
}

support::Result<void> Terminal::draw(const std::function<void(Frame&)>& render) {
    auto size = backend_.size();
    if (!size) return std::unexpected(size.error());
    if (back_.size() != *size) back_.resize(size->width, size->height);
    else back_.reset();
    Frame frame(back_);
    render(frame);
    out_.clear();
    encoder_.encode(back_, frame.cursor_position(), out_);
    drawn_ = true;
    // An unchanged frame costs no write.
    if (out_.empty()) return {};
    return backend_.write(out_);
}

support::Result<void> Terminal::clear(std::chrono::milliseconds reply_timeout) {
    auto size = backend_.size();
    if (!size) return std::unexpected(size.error());
    auto position = backend_.cursor_position(reply_timeout);
    if (!position) return std::unexpected(position.error());
    Position p = position->value_or(Position{});
    // The attribute reset comes first because erasing may fill with the current background.
    // Positions go out 1-based, row first: x = 4, y = 2 becomes "3;5H".
    std::string bytes = "\x1b[0m\x1b[2J\x1b[" + std::to_string(p.y + 1) + ";" + std::to_string(p.x + 1) + "H";
    if (auto written = backend_.write(bytes); !written) return written;
    encoder_.assume_cleared(*size);
    return {};
}

}  // namespace termkit::core
