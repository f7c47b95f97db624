#pragma once
// Turns the bytes a terminal sends into events. Feed what `read` returned with the time it
// arrived; take events with `next`. A lone ESC (or an unfinished sequence) waits until the
// deadline, then becomes the Esc key (or Alt plus the first byte).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "termkit/core/event.hpp"

namespace termkit::core {

class Decoder {
public:
    using Clock = std::chrono::steady_clock;

    // 50 ms, or 100 ms over SSH; TERMKIT_ESC_TIMEOUT_MS overrides.
    static std::chrono::milliseconds default_esc_timeout();

    explicit Decoder(std::chrono::milliseconds esc_timeout = default_esc_timeout()) : timeout_(esc_timeout) {}

    void feed(std::string_view bytes, Clock::time_point now);
    // The next complete event, if any. Unfinished input is resolved once `now` reaches the deadline.
    std::optional<Event> next(Clock::time_point now);
    // When `next` should be called again to resolve unfinished input; nothing if none is pending.
    std::optional<Clock::time_point> deadline() const { return deadline_; }
    // The next "CSI row;col R" is a cursor position report (otherwise it is F3 with modifiers).
    void expect_cursor_report() { cpr_expected_ = true; }

private:
    enum class Status { Event, Skip, Incomplete, PasteStart, PastePart };
    struct Step {
        Status status;
        std::size_t length = 0;
        Event event{};
    };
    Step decode(std::string_view s) const;
    Step decode_escape(std::string_view s) const;
    Step decode_csi(std::string_view s) const;
    Step decode_paste(std::string_view s) const;
    Step expire(std::string_view s) const;

    std::chrono::milliseconds timeout_;
    std::string pending_;
    std::size_t start_ = 0;
    Clock::time_point last_feed_{};
    std::optional<Clock::time_point> deadline_;
    bool in_paste_ = false;
    bool cpr_expected_ = false;
};

}  // namespace termkit::core
