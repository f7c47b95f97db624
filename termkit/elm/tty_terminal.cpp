/*
 * Connects the program loop to the controlling terminal. openTty opens the session, which switches
 * the terminal's modes, and then the input decoder on the same descriptors; TtyTerminal owns both.
 * Its wait() turns decoded events into messages and keeps the stored size current, while wake()
 * goes through a waker taken from the input.
 */
#include "termkit/elm/tty_terminal.hpp"

#include <algorithm>

#include "termkit/core/input.hpp"
#include "termkit/core/tty.hpp"
#include "termkit/elm/input_messages.hpp"

namespace termkit::elm {
namespace {

// Button reports, motion while a button is held, then SGR encoding; kMouseOff switches them off in
// reverse order.
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
// Events taken in one wait, so a flood of input cannot hold back worker messages.
constexpr std::size_t kEventsPerWait = 256;
// Without a deadline the loop still comes back now and then; nothing depends on it.
constexpr std::chrono::milliseconds kIdleWait{60'000};

core::TtyOptions sessionOptions(const TtyOptions& options) {
    core::TtyOptions out;
    const bool mouse = options.mouse == MouseMode::CellMotion;
    // The alternate screen comes first, so that the final clear wipes that screen and leaves the
    // normal one alone. The style is reset before the clear because erased cells can take the
    // current background.
    out.enter = std::string(options.alternate_screen ? "\x1b[?1049h" : "") + "\x1b[?25l\x1b[?7l\x1b[?2004h" +
                (mouse ? kMouseOn : "") + "\x1b[0m\x1b[H\x1b[2J";
    // Undoes the enter sequence backwards, leaving the alternate screen last.
    out.exit = std::string("\x1b[0m") + (mouse ? kMouseOff : "") + "\x1b[?2004l\x1b[?7h\x1b[?25h" +
               (options.alternate_screen ? "\x1b[?1049l" : "");
    return out;
}

std::chrono::milliseconds timeoutUntil(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (!deadline) return kIdleWait;
    // Rounded up, so that 0.4 ms left waits 1 ms; rounding down would give 0 and make the loop
    // spin until the deadline. A deadline already past clamps to 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return std::clamp(left, std::chrono::milliseconds::zero(), kIdleWait);
}

class TtyTerminal final : public Terminal {
public:
    TtyTerminal(std::unique_ptr<core::TtySession> session, core::TtyInput input)
        : session_(std::move(session)), input_(std::move(input)), waker_(input_.waker()) {
        const auto size = core::terminal_size(core::TtySession::output_fd);
        // An unknown or zero size counts as 80x24 until a resize event brings a real one.
        size_ = size && size->width > 0 && size->height > 0 ? *size : core::Size{80, 24};
    }

    core::Size size() const override { return size_; }

    support::Result<std::vector<TerminalEvent>> wait(
        std::optional<std::chrono::steady_clock::time_point> deadline) override {
        std::vector<TerminalEvent> events;
        auto timeout = timeoutUntil(deadline);
        while (events.size() < kEventsPerWait) {
            auto event = input_.wait(timeout);
            if (!event) return support::fail(event.error());
            // No event within the timeout ends the batch, so the result can be empty.
            if (!*event) break;
            timeout = std::chrono::milliseconds::zero();  // take what is queued, wait no more
            if (auto* key = std::get_if<core::KeyEvent>(&**event)) events.emplace_back(keyMsg(*key));
            if (auto* mouse = std::get_if<core::MouseEvent>(&**event)) events.emplace_back(mouseMsg(*mouse));
            if (auto* resized = std::get_if<core::ResizeEvent>(&**event)) {
                // Stored along with the message, so size() agrees with it by the time the loop
                // handles it.
                size_ = {resized->width, resized->height};
                events.emplace_back(WindowSizeMsg{resized->width, resized->height});
            }
        }
        return events;
    }

    void wake() override { waker_.wake(); }

    support::Result<void> write(std::string_view bytes) override {
        return core::write_all(core::TtySession::output_fd, bytes);
    }

private:
    // The order of these members matters: waker_ is initialised from input_, and destruction runs
    // backwards, so the input is gone before the session restores the terminal.
    std::unique_ptr<core::TtySession> session_;
    core::TtyInput input_;
    core::Waker waker_;
    core::Size size_;
};

}  // namespace

support::Result<std::unique_ptr<Terminal>> openTty(const TtyOptions& options) {
    auto session = core::TtySession::open(sessionOptions(options));
    if (!session) return support::fail(session.error());
    auto input = core::TtyInput::create(core::TtySession::input_fd, core::TtySession::output_fd);
    // Returning here destroys the session, which restores the terminal.
    if (!input) return support::fail(support::wrap("terminal input", input.error()));
    return std::make_unique<TtyTerminal>(std::move(*session), std::move(*input));
}

}  // namespace termkit::elm
