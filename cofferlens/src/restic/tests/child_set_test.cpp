// Stopping restic children: SIGINT to the group first, SIGKILL only after the grace period,
// from any thread while the calls that started them still run.
#include "cofferlens/src/restic/child_set.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "cofferlens/src/restic/child_process.hpp"
#include "cofferlens/src/restic/runner.hpp"
#include "cofferlens/src/restic/tests/path_override.hpp"

namespace cofferlens::restic {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeRestic;
using testing_support::process_exists;
using testing_support::process_running;

pid_t wait_for_pid(const std::string& path) {
    pid_t pid = 0;
    EXPECT_TRUE(fixtures::wait_until(
        [&] {
            const std::string text = std::filesystem::exists(path) ? fixtures::read_file(path) : "";
            if (text.empty() || text.back() != '\n') return false;
            pid = static_cast<pid_t>(std::stol(text));
            return true;
        },
        10s));
    return pid;
}

CancelFlag never() { return std::make_shared<std::atomic<bool>>(false); }

TEST(ChildSet, StopsAndReapsHangingChildrenOfAllThreeCalls) {
    // Each call writes its own pid file and then never ends on its own. The snapshot listing
    // has no cancellation flag at all, so only stopping the set can end it.
    FakeRestic fake("echo $$ > \"$(dirname \"$0\")/$1.pid\"; exec sleep 1000");
    const ChildSet children;
    auto listed = std::async(std::launch::async, [&] { return snapshots(children, {}); });
    auto walked = std::async(std::launch::async, [&] { return ls(children, {}, "id", never()); });
    auto restored = std::async(std::launch::async, [&] { return restore(children, {}, "id", "/t", {}, never()); });
    const std::vector<pid_t> pids = {wait_for_pid(fake.file("snapshots.pid")), wait_for_pid(fake.file("ls.pid")),
                                     wait_for_pid(fake.file("restore.pid"))};
    for (const pid_t pid : pids) ASSERT_TRUE(process_exists(pid));

    EXPECT_TRUE(children.stop_all(stop_grace));
    // Reaped, not merely killed: not even a zombie is left.
    for (const pid_t pid : pids) EXPECT_FALSE(process_exists(pid)) << pid;

    // Each call still learns how its child ended, though another thread reaped it.
    ASSERT_EQ(walked.wait_for(5s), std::future_status::ready);
    ASSERT_EQ(listed.wait_for(5s), std::future_status::ready);
    ASSERT_EQ(restored.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(listed.get().has_value());
    EXPECT_FALSE(walked.get().has_value());
    EXPECT_FALSE(restored.get().has_value());

    // Quitting has begun: no new job starts.
    const auto late = snapshots(children, {});
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error().cause() ? late.error().cause()->message() : "", "stopping: no new restic is started");
}

// A stand-in that, like restic, removes its lock file when interrupted; or one that ignores
// the interrupt and must be killed.
struct GraceCase {
    const char* name;
    const char* on_interrupt;  // the shell's INT trap
    bool lock_removed;
};

TEST(ChildSet, InterruptsFirstAndKillsOnlyAfterTheGracePeriod) {
    for (const GraceCase& c :
         {GraceCase{"cleans up", "rm -f \"$d/lock\"; exit 130", true}, GraceCase{"ignores the interrupt", "", false}}) {
        FakeRestic fake(std::string("d=$(dirname \"$0\"); trap '") + c.on_interrupt +
                        "' INT; touch \"$d/lock\"; echo $$ > \"$d/pid\"; "
                        "while :; do sleep 0.01; done");
        const ChildSet children;
        auto listed = std::async(std::launch::async, [&] { return snapshots(children, {}); });
        const pid_t pid = wait_for_pid(fake.file("pid"));
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(children.stop_all(300ms)) << c.name;
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_FALSE(process_exists(pid)) << c.name;
        EXPECT_EQ(!std::filesystem::exists(fake.file("lock")), c.lock_removed) << c.name;
        // Only the stand-in that ignores SIGINT waits out the grace period.
        if (c.lock_removed) EXPECT_LT(took, 300ms) << c.name;
        else EXPECT_GE(took, 300ms) << c.name;
        ASSERT_EQ(listed.wait_for(5s), std::future_status::ready);
    }
}

TEST(ChildSet, NothingTheChildStartedOutlivesIt) {
    // A non-interactive shell starts background jobs with SIGINT ignored, so the helpers
    // survive the interrupt and only the group kill ends them: once after a stop, once
    // after the stand-in ended normally and left its helper behind.
    FakeRestic fake(
        "d=$(dirname \"$0\"); sleep 1000 >/dev/null 2>&1 & echo $! > \"$d/$1.helper\"; "
        "case $1 in snapshots) echo null;; *) exec sleep 1000;; esac");
    const ChildSet children;
    const auto listed = snapshots(children, {});
    ASSERT_TRUE(listed.has_value()) << listed.error().one_line();
    const pid_t after_exit = wait_for_pid(fake.file("snapshots.helper"));

    auto walked = std::async(std::launch::async, [&] { return ls(children, {}, "id", never()); });
    const pid_t after_stop = wait_for_pid(fake.file("ls.helper"));
    ASSERT_TRUE(process_running(after_stop));
    EXPECT_TRUE(children.stop_all(stop_grace));
    ASSERT_EQ(walked.wait_for(5s), std::future_status::ready);

    for (const pid_t helper : {after_exit, after_stop}) {
        EXPECT_TRUE(fixtures::wait_until([&] { return !process_running(helper); }, 5s)) << helper;
    }
}

TEST(ChildSet, OwnersAlwaysGetTheirChildsStatusWhileStopsRace) {
    // Threads start and wait for short-lived children while another thread keeps stopping
    // whatever runs: whoever reaps a child, its owner gets its wait status, never an error.
    // Clean-ups, as jobs are refused once stopping has begun.
    const ChildSet children;
    constexpr auto cleanup = ChildSet::Role::cleanup;
    std::atomic<bool> done = false;
    std::thread stopper([&] {
        while (!done) children.stop_all(0ms, cleanup);
    });
    std::atomic<int> failures = 0;
    std::atomic<int> unexpected_status = 0;
    std::vector<std::thread> owners;
    for (int t = 0; t < 4; ++t) {
        owners.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                auto child = ChildProcess::start(children, {"true"}, {}, cleanup);
                if (!child) {
                    ++failures;
                    continue;
                }
                const auto status = child->wait();
                if (!status) {
                    ++failures;
                } else if (!ChildProcess::succeeded(*status) &&
                           !(WIFSIGNALED(*status) && (WTERMSIG(*status) == SIGKILL || WTERMSIG(*status) == SIGINT))) {
                    ++unexpected_status;
                }
            }
        });
    }
    for (auto& owner : owners) owner.join();
    done = true;
    stopper.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(unexpected_status, 0);
    EXPECT_TRUE(children.stop_all(0ms, cleanup));
}

}  // namespace
}  // namespace cofferlens::restic
