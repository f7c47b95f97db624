// The progress bar of a restore as a user watches it, in tmux: the real restic of each version
// the tests know, slowed down with its own --limit-download, restoring a large file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "tests/support/restic_binaries.hpp"
#include "tests/support/restic_repo.hpp"
#include "tests/support/tmux_screen.hpp"

namespace {

using fixtures::ResticRepo;
using fixtures::TmuxScreen;

std::string binary() { return std::string(std::getenv("PROJECT_BINARY_DIR")) + "/bin/cofferlens"; }

// 24 MiB that do not compress: restic reads them in several pack files, each slowed down.
const std::string& payload() {
    static const std::string bytes = [] {
        std::mt19937 random(24);
        std::string out(24 * 1024 * 1024, '\0');
        for (auto& c : out) c = static_cast<char>(random());
        return out;
    }();
    return bytes;
}

class RestoreProgress : public testing::TestWithParam<fixtures::ResticBinary> {
protected:
    void SetUp() override {
        if (const auto why = fixtures::unavailable(GetParam())) GTEST_SKIP() << *why;
        repo_ = std::make_unique<ResticRepo>(GetParam().program);
        repo_->add_snapshot({{"big/payload.bin", payload()}});
        slow_.emplace(GetParam(), 4096);  // about 6 s
    }

    static void expect_screen(const TmuxScreen& screen, const std::string& regex,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        EXPECT_TRUE(screen.wait_for(regex, timeout)) << "no match for " << regex << " in\n" << screen.capture();
    }

    std::unique_ptr<ResticRepo> repo_;
    std::optional<fixtures::RateLimitedRestic> slow_;
    fixtures::TempDir home_{"home"};
};

INSTANTIATE_TEST_SUITE_P(Versions, RestoreProgress, testing::ValuesIn(fixtures::restic_binaries()),
                         fixtures::ResticBinaryName());

TEST_P(RestoreProgress, TheBarRunsToTheEndAndTheSummaryFollows) {
    const std::map<std::string, std::string> env{{"HOME", home_.path()},
                                                 {"PATH", slow_->bin_dir() + ":" + std::getenv("PATH")}};
    TmuxScreen screen(binary() + " --env-dir '" + repo_->env_dir() + "'; sleep 5", 80, 24, env);
    const std::string id = repo_->snapshot_ids().back().substr(0, 8);
    expect_screen(screen, "Files — " + id);
    screen.send_keys({"Tab", "/"});
    screen.send_keys({"-l", "payload"});
    expect_screen(screen, "/payload  1 match");
    screen.send_keys({"Enter"});
    expect_screen(screen, "1 match · n/N next/previous");
    screen.send_keys({"r"});
    expect_screen(screen, "Restore to directory");
    screen.send_keys({"Enter"});
    expect_screen(screen, "Confirm restore");
    screen.send_keys({"y"});
    // Part way: a partly filled bar, its share, the bytes of the tree's total.
    expect_screen(screen, "\n█[^\n]*░ ([1-9]|[1-9][0-9])%  [0-9.]+ MiB of 24\\.0 MiB", std::chrono::seconds(20));
    const std::string summary = GetParam().name == "trixie"
                                    ? "Summary: Restored 2 files/dirs \\(24\\.0 MiB\\) in [0-9]+ s"
                                    : "restore finished: 1 file, 24\\.0 MiB in [0-9]+ s into";
    expect_screen(screen, summary, std::chrono::seconds(30));
    const std::string restored = home_ / ("restic-restore-" + id + "/big/payload.bin");
    EXPECT_TRUE(fixtures::read_file(restored) == payload()) << restored << " differs";
    screen.send_keys({"q"});
}

}  // namespace
