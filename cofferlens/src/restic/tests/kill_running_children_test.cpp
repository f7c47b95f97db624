// Ending every restic child from another thread while the calls that started them still run.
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

TEST(KillRunningChildren, EndsAndReapsHangingChildrenOfAllThreeCalls) {
    // Each call writes its own pid file and then never ends on its own. The snapshot listing
    // has no cancellation flag at all, so only the kill can end it.
    FakeRestic fake("echo $$ > \"$(dirname \"$0\")/$1.pid\"; exec sleep 1000");
    auto never = std::make_shared<std::atomic<bool>>(false);
    auto listed = std::async(std::launch::async, [] { return snapshots({}); });
    auto walked = std::async(std::launch::async, [&] { return ls({}, "id", never); });
    auto restored = std::async(std::launch::async, [&] { return restore({}, "id", "/t", std::nullopt, never); });
    const std::vector<pid_t> pids = {wait_for_pid(fake.file("snapshots.pid")), wait_for_pid(fake.file("ls.pid")),
                                     wait_for_pid(fake.file("restore.pid"))};
    for (const pid_t pid : pids) ASSERT_TRUE(process_exists(pid));

    EXPECT_TRUE(kill_running_children(200ms));
    // Reaped, not merely killed: not even a zombie is left.
    for (const pid_t pid : pids) EXPECT_FALSE(process_exists(pid)) << pid;

    // Each call still learns how its child ended, though another thread reaped it.
    ASSERT_EQ(walked.wait_for(5s), std::future_status::ready);
    ASSERT_EQ(listed.wait_for(5s), std::future_status::ready);
    ASSERT_EQ(restored.wait_for(5s), std::future_status::ready);
    const auto snaps = listed.get();
    const auto lines = walked.get();
    const auto out = restored.get();
    ASSERT_FALSE(snaps.has_value());
    ASSERT_FALSE(lines.has_value());
    ASSERT_FALSE(out.has_value());
    for (const auto& error : {snaps.error(), lines.error(), out.error()}) {
        EXPECT_EQ(error.one_line(), "restic failed without an error message");
    }
}

TEST(KillRunningChildren, OwnersAlwaysGetTheirChildsStatusWhileKillsRace) {
    // Threads start and wait for short-lived children while another thread keeps killing
    // whatever runs: whoever reaps a child, its owner gets its wait status, never an error.
    std::atomic<bool> done = false;
    std::thread killer([&] {
        while (!done) kill_running_children(0ms);
    });
    std::atomic<int> failures = 0;
    std::atomic<int> unexpected_status = 0;
    std::vector<std::thread> owners;
    for (int t = 0; t < 4; ++t) {
        owners.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                auto child = ChildProcess::start({"true"}, {}, ChildProcess::Input::null_device);
                if (!child) {
                    ++failures;
                    continue;
                }
                const auto status = child->wait();
                if (!status) {
                    ++failures;
                } else if (!ChildProcess::succeeded(*status) &&
                           !(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL)) {
                    ++unexpected_status;
                }
            }
        });
    }
    for (auto& owner : owners) owner.join();
    done = true;
    killer.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(unexpected_status, 0);
    EXPECT_TRUE(kill_running_children(0ms));
}

}  // namespace
}  // namespace cofferlens::restic
