/*
 * Runs whole programs against a headless terminal and checks message order, frame coalescing,
 * commands, timers and how Run ends. Each test builds a small model, hands it to a Program and
 * blocks in Run on the test thread, while helper threads where needed send messages or drive the
 * terminal. The model keeps what Update and View saw, and the test reads it once Run has returned.
 * A model ends its run by returning Quit; the error tests end it with a throwing command or a
 * failed terminal.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "termkit/core/headless_backend.hpp"
#include "termkit/elm/cmd.hpp"
#include "termkit/elm/program.hpp"
#include "termkit/elm/style.hpp"
#include "tests/support/process.hpp"

namespace termkit::elm {
namespace {

using namespace std::chrono_literals;

struct Counted {
    int n = 0;
};
struct Ticked {
    std::chrono::system_clock::time_point at;
};
struct WorkerDone {
    int id = 0;
    bool overlapped = false;
};

struct BurstModel {
    using Msg = Messages<Counted, Ticked, WorkerDone>;

    int received = 0;
    bool in_order = true;
    int views = 0;
    std::vector<WindowSizeMsg> sizes;

    Cmd<Msg> Init() { return {}; }
    Cmd<Msg> Update(Msg msg) {
        if (auto* c = std::get_if<Counted>(&msg)) {
            // Compared before the increment, so the first count must be 0 and the next 1; a gap,
            // repeat or swap leaves in_order false for good.
            in_order = in_order && c->n == received;
            ++received;
        } else if (auto* size = std::get_if<WindowSizeMsg>(&msg)) {
            sizes.push_back(*size);
        } else if (auto* key = std::get_if<KeyMsg>(&msg); key && key->key == "q") {
            return Quit<Msg>();
        }
        return {};
    }
    StyledText View() {
        ++views;
        return StyledText("count " + std::to_string(received));
    }
};

TEST(ElmRuntime, AppliesABurstInOrderAndCoalescesFrames) {
    constexpr int kMessages = 100'000;
    core::HeadlessBackend terminal(40, 5);
    BurstModel model;
    ProgramOptions options;
    options.backend = &terminal;
    options.frame_interval = 10ms;
    Program program(model, options);

    const auto start = std::chrono::steady_clock::now();
    // Sending may begin before Run does. Both threads are declared after program and terminal, so
    // they are joined before the objects they use are destroyed.
    std::jthread producer([&] {
        for (int i = 0; i < kMessages; ++i) program.Send(Counted{i});
    });
    std::jthread quitter([&] {
        // The last frame must show the last message, even though it came inside a burst.
        fixtures::wait_until([&] { return terminal.row_text(0).starts_with("count 100000"); }, 20s);
        // The key follows the wait for the final count, so that quitting doesn't cut the burst
        // short.
        terminal.push_event(core::char_key(U'q'));
    });
    ASSERT_TRUE(program.Run().has_value());
    // The view limit below grows with this time: 500 ms at one frame per 10 ms allows 52 views.
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(model.received, kMessages);
    EXPECT_TRUE(model.in_order);
    EXPECT_TRUE(terminal.row_text(0).starts_with("count 100000"));
    // Never more than one view per frame interval (plus the first one).
    EXPECT_LE(model.views, 2 + elapsed / options.frame_interval) << "views " << model.views;
    EXPECT_LT(model.views, kMessages / 10);
    EXPECT_LE(terminal.writes(), model.views + 1);  // and the cursor shown again on release
    ASSERT_FALSE(model.sizes.empty());
    EXPECT_EQ(model.sizes.front(), (WindowSizeMsg{40, 5}));
}

TEST(ElmRuntime, MessagesQueuedDuringAFrameIntervalShareOneView) {
    core::HeadlessBackend terminal(20, 2);
    BurstModel model;
    ProgramOptions options;
    options.backend = &terminal;
    options.frame_interval = std::chrono::hours(1);  // only the first frame is ever due
    Program program(model, options);
    std::jthread producer([&] {
        // Waits for the first frame, so the counts that follow fall inside the hour-long interval.
        fixtures::wait_until([&] { return terminal.writes() == 1; }, 10s);
        for (int i = 0; i < 1000; ++i) program.Send(Counted{i});
        // Sent the same way as the counts and after them, so the 1000 counts are applied before it
        // quits. One view in total also means that quitting draws no closing frame.
        program.Send(KeyMsg{"q"});
    });
    ASSERT_TRUE(program.Run().has_value());
    EXPECT_EQ(model.received, 1000);
    EXPECT_EQ(model.views, 1);
}

struct CommandModel {
    using Msg = Messages<Ticked, WorkerDone>;
    static constexpr int kWorkers = 8;

    // Taken when the model is built, before Run, so the timer's 50 ms can be checked as a lower
    // bound.
    std::chrono::system_clock::time_point started = std::chrono::system_clock::now();
    std::optional<Ticked> tick;
    std::vector<WorkerDone> done;
    // A latch can't be copied, so the workers share it through a pointer, each lambda holding its
    // own reference.
    std::shared_ptr<std::latch> all_running = std::make_shared<std::latch>(kWorkers);

    Cmd<Msg> Init() {
        std::vector<Cmd<Msg>> commands;
        commands.push_back(Tick<Msg>(50ms, [](auto at) { return Ticked{at}; }));
        for (int id = 0; id < kWorkers; ++id) {
            commands.push_back([id, latch = all_running]() -> std::optional<Msg> {
                // Each worker waits for all the others: they only finish if they run at once.
                latch->count_down();
                const auto deadline = std::chrono::steady_clock::now() + 5s;
                // Polling with a deadline lets workers that run one after another give up and
                // report overlapped as false instead of blocking forever.
                while (!latch->try_wait() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(1ms);
                return WorkerDone{id, latch->try_wait()};
            });
        }
        // One command without a result and one empty Cmd: the batch must take both, and neither
        // counts towards the quit condition.
        commands.push_back([]() -> std::optional<Msg> { return std::nullopt; });
        commands.emplace_back();
        return Batch(std::move(commands));
    }
    Cmd<Msg> Update(Msg msg) {
        if (auto* t = std::get_if<Ticked>(&msg)) tick = *t;
        if (auto* w = std::get_if<WorkerDone>(&msg)) done.push_back(*w);
        // The timer and the workers may finish in any order, so both conditions are tested on each
        // message.
        if (tick && done.size() == kWorkers) return Quit<Msg>();
        return {};
    }
    StyledText View() { return StyledText("workers " + std::to_string(done.size())); }
};

TEST(ElmRuntime, RunsABatchOfCommandsConcurrentlyAndFiresTheTimer) {
    core::HeadlessBackend terminal(20, 2);
    CommandModel model;
    ProgramOptions options;
    options.backend = &terminal;
    Program program(model, options);
    ASSERT_TRUE(program.Run().has_value());
    ASSERT_TRUE(model.tick.has_value());
    EXPECT_GE(model.tick->at - model.started, 50ms);
    ASSERT_EQ(model.done.size(), static_cast<std::size_t>(CommandModel::kWorkers));
    std::vector<bool> seen(CommandModel::kWorkers);
    for (const auto& w : model.done) {
        EXPECT_TRUE(w.overlapped) << "worker " << w.id;
        // Eight results that mark eight different ids mean no worker was reported twice or missed;
        // at() throws on an id outside 0 to 7.
        seen.at(static_cast<std::size_t>(w.id)) = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), CommandModel::kWorkers);
}

struct ReportingModel {
    using Msg = Messages<Counted, WorkerDone>;
    static constexpr int kReports = 1000;

    std::vector<int> reports;
    bool result_after_every_report = false;

    // Half the reports come from the worker, half from a thread of its own, as an I/O thread
    // hands on a remote command's progress.
    Cmd<Msg> Init() {
        return Reporting<Msg>([](const Cmd<Msg>::Post& post) -> std::optional<Msg> {
            std::thread helper([post] {
                for (int i = 0; i < kReports / 2; ++i) post(Counted{i});
            });
            // Joining before the second half keeps 0 to 499 ahead of 500 to 999; side by side the
            // two loops could interleave.
            helper.join();
            for (int i = kReports / 2; i < kReports; ++i) post(Counted{i});
            return WorkerDone{1, false};
        });
    }
    Cmd<Msg> Update(Msg msg) {
        if (auto* c = std::get_if<Counted>(&msg)) reports.push_back(c->n);
        if (std::holds_alternative<WorkerDone>(msg)) {
            // Tested when the result arrives, so a report that came later would leave this false.
            result_after_every_report = reports.size() == kReports;
            return Quit<Msg>();
        }
        return {};
    }
    StyledText View() { return {}; }
};

TEST(ElmRuntime, AReportingCommandPostsMessagesInOrderBeforeItsResult) {
    core::HeadlessBackend terminal(10, 1);
    ReportingModel model;
    ProgramOptions options;
    options.backend = &terminal;
    Program program(model, options);
    ASSERT_TRUE(program.Run().has_value());
    EXPECT_TRUE(model.result_after_every_report);
    std::vector<int> expected(ReportingModel::kReports);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(model.reports, expected);
}

struct ChainModel {
    using Msg = Messages<Counted>;
    std::vector<int> order;
    // Each timer re-arms the next, as a periodic tick does; then one command throws.
    Cmd<Msg> Init() {
        return Tick<Msg>(1ms, [](auto) { return Counted{0}; });
    }
    Cmd<Msg> Update(Msg msg) {
        if (auto* c = std::get_if<Counted>(&msg)) {
            order.push_back(c->n);
            // Counts 0 to 3 start the next timer with n + 1; 4 returns the throwing command
            // instead, so five counts are recorded.
            if (c->n < 4) return Tick<Msg>(1ms, [n = c->n](auto) { return Counted{n + 1}; });
            return Cmd<Msg>([]() -> std::optional<Msg> { throw std::runtime_error("boom"); });
        }
        return {};
    }
    StyledText View() { return {}; }
};

TEST(ElmRuntime, ReArmedTimersFireInTurnAndAFailingCommandEndsRunWithAnError) {
    core::HeadlessBackend terminal(10, 1);
    ChainModel model;
    ProgramOptions options;
    options.backend = &terminal;
    Program program(model, options);
    const auto result = program.Run();
    ASSERT_FALSE(result.has_value());
    // The exception thrown in the command comes back as Run's error, with its text kept.
    EXPECT_EQ(result.error().one_line(), "command failed: boom");
    EXPECT_EQ(model.order, (std::vector<int>{0, 1, 2, 3, 4}));
}

struct LinesModel {
    using Msg = Messages<>;
    std::vector<std::string> lines;
    Cmd<Msg> Init() { return {}; }
    Cmd<Msg> Update(Msg msg) {
        if (auto* key = std::get_if<KeyMsg>(&msg); key && key->key == "q") return Quit<Msg>();
        return {};
    }
    StyledText View() {
        std::string text;
        for (const auto& line : lines) text += line + "\n";
        // Drops the final newline, which would otherwise add an empty last line and push the rows
        // up by one. lines must not be empty here, as pop_back needs a character.
        text.pop_back();
        return StyledText(text);
    }
};

TEST(ElmRuntime, ResizeRedrawsAndTerminationEndsRun) {
    core::HeadlessBackend terminal(8, 3);
    LinesModel model;
    model.lines = {"row one", "row two", "row three", "row four is long"};
    ProgramOptions options;
    options.backend = &terminal;
    options.frame_interval = 1ms;
    Program program(model, options);
    std::jthread driver([&] {
        // Eight columns and three rows show the last three lines, cut at the edge: "row four is
        // long" appears as "row four".
        fixtures::wait_until([&] { return terminal.row_text(2) == "row four"; }, 10s);
        terminal.resize(20, 2);
        // After the resize the same line fits: 16 characters and four blanks, on the second of two
        // rows.
        fixtures::wait_until([&] { return terminal.row_text(1) == "row four is long    "; }, 10s);
        terminal.fail(support::Error("received SIGTERM"));
    });
    const auto result = program.Run();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().one_line(), "received SIGTERM");
    EXPECT_EQ(terminal.row_text(0), "row three           ");
    EXPECT_EQ(terminal.row_text(1), "row four is long    ");
}

}  // namespace
}  // namespace termkit::elm
