#pragma once
// Program: runs a model of the model / update / view kind. One thread (the caller of Run) owns
// the model and runs Update and View, one message at a time; commands run on worker threads and
// post their messages back. Views are coalesced: at most one frame per frame interval, and one
// after the last pending message, however many messages arrive.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <concepts>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "support/channel.hpp"
#include "support/result.hpp"
#include "termkit/core/backend.hpp"
#include "termkit/core/terminal.hpp"
#include "termkit/core/tty_backend.hpp"
#include "termkit/elm/cmd.hpp"
#include "termkit/elm/input_messages.hpp"
#include "termkit/elm/messages.hpp"
#include "termkit/elm/paint.hpp"
#include "termkit/elm/styled_text.hpp"
#include "termkit/elm/workers.hpp"

namespace termkit::elm {

template <typename M>
concept Model = requires(M& model, typename M::Msg msg) {
    { model.Init() } -> std::same_as<Cmd<typename M::Msg>>;
    { model.Update(std::move(msg)) } -> std::same_as<Cmd<typename M::Msg>>;
    { model.View() } -> std::same_as<StyledText>;
    requires std::constructible_from<typename M::Msg, KeyMsg>;
    requires std::constructible_from<typename M::Msg, MouseMsg>;
    requires std::constructible_from<typename M::Msg, WindowSizeMsg>;
    requires std::constructible_from<typename M::Msg, PasteMsg>;
};

struct ProgramOptions {
    core::TtyOptions tty;  // the modes of the controlling terminal
    std::chrono::steady_clock::duration frame_interval = std::chrono::milliseconds(33);
    // Draw here instead of on the controlling terminal (tests, benchmarks).
    core::Backend* backend = nullptr;
};

template <Model M>
class Program {
public:
    using Msg = typename M::Msg;

    Program(M& model, ProgramOptions options = {}) : model_(model), options_(std::move(options)) {}

    // Delivers `msg` to Update on the loop. Safe from any thread, also before Run.
    void Send(Msg msg) { inbox_->post(std::move(msg)); }

    // Blocks until a Quit command; an error only when the framework itself fails.
    support::Result<void> Run();

private:
    using Clock = std::chrono::steady_clock;

    // Worker results and Send go here; shared so a late worker never posts into freed memory.
    struct Inbox {
        support::Channel<std::variant<Msg, support::Error>> queue;
        std::atomic<bool> wake_pending{false};
        std::mutex backend_mutex;  // a late worker must not wake a terminal that is gone
        core::Backend* backend = nullptr;

        void post(std::variant<Msg, support::Error> item) {
            queue.send(std::move(item));
            if (wake_pending.exchange(true)) return;
            std::lock_guard lock(backend_mutex);
            if (backend) backend->wake();
        }
        void attach(core::Backend* b) {
            std::lock_guard lock(backend_mutex);
            backend = b;
        }
    };

    struct PendingTimer {
        Clock::time_point due;
        std::uint64_t order;
        std::shared_ptr<typename Cmd<Msg>::TimerFn> message;
        bool operator>(const PendingTimer& o) const { return std::tie(due, order) > std::tie(o.due, o.order); }
    };

    support::Result<void> loop(core::Backend& backend, Workers& workers);
    // The input events up to `deadline` (none: no deadline), at least one unless woken or timed
    // out, and never more than a batch, so a flood of input cannot hold back worker messages.
    // After a suspend the size comes again, as a WindowSizeMsg, and the next frame is full.
    static support::Result<std::vector<InputMsg>> waitForInput(core::Terminal& terminal,
                                                               std::optional<Clock::time_point> deadline);
    void execute(Cmd<Msg> cmd, Workers& workers);
    // Runs a command's work on its worker and posts its message; an exception ends Run with an error.
    template <typename Work>
    static void deliverResult(Inbox& inbox, Work&& work);
    void apply(Msg msg, Workers& workers);
    std::optional<Clock::time_point> nextWake() const;

    M& model_;
    ProgramOptions options_;
    std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
    std::priority_queue<PendingTimer, std::vector<PendingTimer>, std::greater<>> timers_;
    std::uint64_t timer_order_ = 0;
    bool quitting_ = false;
    bool dirty_ = true;
    Clock::time_point last_frame_;
};

template <Model M>
support::Result<void> Program<M>::Run() {
    // Created before the terminal, joined after it is restored: a slow command never keeps the
    // screen taken, and no command outlives Run with values it captured from the caller.
    Workers workers;
    if (options_.backend) return loop(*options_.backend, workers);
    auto tty = core::TtyBackend::open(options_.tty);
    if (!tty) return support::fail(tty.error());
    return loop(**tty, workers);
}

template <Model M>
support::Result<void> Program<M>::loop(core::Backend& backend, Workers& workers) {
    inbox_->attach(&backend);
    struct Detach {
        Inbox& inbox;
        ~Detach() { inbox.attach(nullptr); }
    } detach{*inbox_};

    core::Terminal terminal(backend);
    const auto size = backend.size();
    if (!size) return support::fail(size.error());
    execute(model_.Init(), workers);
    apply(WindowSizeMsg{size->width, size->height}, workers);
    const auto draw = [&]() -> support::Result<void> {
        const StyledText view = model_.View();
        dirty_ = false;
        last_frame_ = Clock::now();
        return terminal.draw([&](core::Frame& frame) { paint(view, frame.buffer()); });
    };
    if (auto drawn = draw(); !drawn) return drawn;

    while (!quitting_) {
        inbox_->wake_pending.store(false);
        for (auto& item : inbox_->queue.drain()) {
            if (auto* failure = std::get_if<support::Error>(&item)) return support::fail(*failure);
            apply(std::move(std::get<Msg>(item)), workers);
            if (quitting_) return {};
        }
        const auto fired_by = Clock::now();
        while (!timers_.empty() && timers_.top().due <= fired_by) {
            auto fire = timers_.top().message;
            timers_.pop();
            apply((*fire)(std::chrono::system_clock::now()), workers);
            if (quitting_) return {};
        }
        if (dirty_ && Clock::now() - last_frame_ >= options_.frame_interval)
            if (auto drawn = draw(); !drawn) return drawn;
        auto events = waitForInput(terminal, nextWake());
        if (!events) return support::fail(events.error());
        for (auto& event : *events) {
            std::visit([&](auto& msg) { apply(Msg(std::move(msg)), workers); }, event);
            if (quitting_) return {};
        }
    }
    return {};
}

template <Model M>
support::Result<std::vector<InputMsg>> Program<M>::waitForInput(core::Terminal& terminal,
                                                                std::optional<Clock::time_point> deadline) {
    constexpr std::size_t batch = 256;
    // Without a deadline the loop still comes back now and then; nothing depends on it.
    constexpr std::chrono::milliseconds idle_wait{60'000};
    auto timeout = idle_wait;
    if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        timeout = std::clamp(left, std::chrono::milliseconds::zero(), idle_wait);
    }
    std::vector<InputMsg> messages;
    for (std::size_t taken = 0; taken < batch; ++taken) {
        auto event = terminal.poll_event(timeout);
        if (!event) return support::fail(event.error());
        if (!*event) break;
        timeout = std::chrono::milliseconds::zero();  // take what is queued, wait no more
        if (std::holds_alternative<core::ResumeEvent>(**event)) {
            const auto size = terminal.size();
            if (!size) return support::fail(size.error());
            messages.push_back(WindowSizeMsg{size->width, size->height});
        } else if (auto msg = inputMsg(**event)) {
            messages.push_back(std::move(*msg));
        }
    }
    return messages;
}

template <Model M>
void Program<M>::apply(Msg msg, Workers& workers) {
    execute(model_.Update(std::move(msg)), workers);
    dirty_ = true;
}

template <Model M>
void Program<M>::execute(Cmd<Msg> cmd, Workers& workers) {
    std::visit(
        [&](auto& kind) {
            using Kind = std::remove_cvref_t<decltype(kind)>;
            if constexpr (std::same_as<Kind, typename Cmd<Msg>::Work>) {
                workers.submit([inbox = inbox_, work = std::move(kind)]() mutable {
                    deliverResult(*inbox, [&] { return work(); });
                });
            } else if constexpr (std::same_as<Kind, typename Cmd<Msg>::ReportingWork>) {
                workers.submit([inbox = inbox_, work = std::move(kind)]() mutable {
                    const typename Cmd<Msg>::Post post = [inbox](Msg msg) { inbox->post(std::move(msg)); };
                    deliverResult(*inbox, [&] { return work(post); });
                });
            } else if constexpr (std::same_as<Kind, std::vector<Cmd<Msg>>>) {
                for (auto& part : kind) execute(std::move(part), workers);
            } else if constexpr (std::same_as<Kind, typename Cmd<Msg>::Timer>) {
                timers_.push({Clock::now() + kind.after, timer_order_++,
                              std::make_shared<typename Cmd<Msg>::TimerFn>(std::move(kind.message))});
            } else if constexpr (std::same_as<Kind, typename Cmd<Msg>::QuitRequest>) {
                quitting_ = true;
            }
        },
        cmd.kind());
}

template <Model M>
template <typename Work>
void Program<M>::deliverResult(Inbox& inbox, Work&& work) {
    try {
        if (auto msg = work()) inbox.post(std::move(*msg));
    } catch (const std::exception& e) {
        inbox.post(support::Error(std::string("command failed: ") + e.what()));
    } catch (...) {
        inbox.post(support::Error("command failed"));
    }
}

template <Model M>
std::optional<std::chrono::steady_clock::time_point> Program<M>::nextWake() const {
    std::optional<Clock::time_point> when;
    if (!timers_.empty()) when = timers_.top().due;
    if (dirty_) {
        const auto frame_due = last_frame_ + options_.frame_interval;
        if (!when || frame_due < *when) when = frame_due;
    }
    return when;
}

}  // namespace termkit::elm
