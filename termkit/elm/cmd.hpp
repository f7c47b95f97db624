#pragma once
// Commands: what Update asks the framework to do next. A command runs on a worker thread and
// returns an optional message (none = deliver nothing); it must not touch the model. A
// reporting command may also post messages while it runs (progress). Timers and quit are
// handled by the loop itself.

#include <chrono>
#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace termkit::elm {

template <typename Msg>
class Cmd {
public:
    using Work = std::move_only_function<std::optional<Msg>()>;
    // Delivers a message to Update while the command runs, in the order posted and before the
    // command's own result. Safe from any thread and copyable; posting after the program has
    // ended is harmless.
    using Post = std::function<void(Msg)>;
    using ReportingWork = std::move_only_function<std::optional<Msg>(const Post&)>;
    using TimerFn = std::move_only_function<Msg(std::chrono::system_clock::time_point)>;
    struct Timer {
        std::chrono::steady_clock::duration after;
        TimerFn message;
    };
    struct QuitRequest {};

    // No command.
    Cmd() = default;
    // A worker command: anything callable that returns a message or an optional message.
    template <typename F>
    requires(!std::same_as<std::remove_cvref_t<F>, Cmd> && std::is_invocable_r_v<std::optional<Msg>, F&>) Cmd(F work)
        : kind_(Work(std::move(work))) {}  // implicit, so that a lambda is a command where one is expected

    static Cmd reporting(ReportingWork work) {
        Cmd cmd;
        cmd.kind_ = std::move(work);
        return cmd;
    }
    static Cmd batch(std::vector<Cmd> commands) {
        std::erase_if(commands, [](const Cmd& c) { return !c; });
        if (commands.empty()) return {};
        if (commands.size() == 1) return std::move(commands.front());
        Cmd cmd;
        cmd.kind_ = std::move(commands);
        return cmd;
    }
    static Cmd tick(std::chrono::steady_clock::duration after, TimerFn message) {
        Cmd cmd;
        cmd.kind_ = Timer{after, std::move(message)};
        return cmd;
    }
    static Cmd quit() {
        Cmd cmd;
        cmd.kind_ = QuitRequest{};
        return cmd;
    }

    explicit operator bool() const { return !std::holds_alternative<std::monostate>(kind_); }

    // For the runtime: the command's kind, to be taken apart once.
    std::variant<std::monostate, Work, ReportingWork, std::vector<Cmd>, Timer, QuitRequest>& kind() { return kind_; }

private:
    std::variant<std::monostate, Work, ReportingWork, std::vector<Cmd>, Timer, QuitRequest> kind_;
};

// Runs every command concurrently and delivers each one's message; empty commands are dropped.
template <typename Msg, typename... More>
requires(std::same_as<More, Cmd<Msg>>&&...) Cmd<Msg> Batch(Cmd<Msg> first, More... more) {
    std::vector<Cmd<Msg>> commands;
    commands.reserve(1 + sizeof...(more));
    commands.push_back(std::move(first));
    (commands.push_back(std::move(more)), ...);
    return Cmd<Msg>::batch(std::move(commands));
}
template <typename Msg>
Cmd<Msg> Batch(std::vector<Cmd<Msg>> commands) {
    return Cmd<Msg>::batch(std::move(commands));
}

// A worker command that reports as it goes: `work(post)` may call post(message) any number of
// times (also from threads of its own while it runs) before it returns its result.
template <typename Msg, typename F>
Cmd<Msg> Reporting(F work) {
    return Cmd<Msg>::reporting(typename Cmd<Msg>::ReportingWork(std::move(work)));
}

// A one-shot timer: after `after`, delivers `message(time it fired)`.
template <typename Msg, typename F>
Cmd<Msg> Tick(std::chrono::steady_clock::duration after, F message) {
    return Cmd<Msg>::tick(after, typename Cmd<Msg>::TimerFn(std::move(message)));
}

// Ends the program: Run returns once the loop sees it.
template <typename Msg>
Cmd<Msg> Quit() {
    return Cmd<Msg>::quit();
}

}  // namespace termkit::elm
