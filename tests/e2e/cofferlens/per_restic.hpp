#pragma once
// cofferlens in tmux against a real repository made by each restic the tests know (the
// system's and Debian trixie's). Each suite (`Suite`, the deriving class) makes one repository
// per restic and keeps it for all its tests; `prepare` adds what the suite needs to it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "tests/support/process.hpp"
#include "tests/support/restic_binaries.hpp"
#include "tests/support/restic_repo.hpp"
#include "tests/support/tmux_screen.hpp"

namespace e2e {

template <typename Suite>
class PerRestic : public testing::TestWithParam<fixtures::ResticBinary> {
protected:
    void SetUp() override {
        if (const auto why = fixtures::unavailable(GetParam())) GTEST_SKIP() << *why;
        auto& repo = repos_[GetParam().name];
        if (!repo) {
            repo = std::make_unique<fixtures::ResticRepo>(GetParam().program);
            Suite::prepare(*repo);
        }
        repo_ = repo.get();
    }
    static void TearDownTestSuite() { repos_.clear(); }
    // What the suite adds to a new repository; nothing by default.
    static void prepare(fixtures::ResticRepo&) {}

    // cofferlens with this restic first on PATH, HOME a fresh directory.
    std::unique_ptr<fixtures::TmuxScreen> start(int width = 120, int height = 30) {
        std::map<std::string, std::string> env{{"HOME", home_.path()}};
        if (!GetParam().bin_dir.empty()) env["PATH"] = GetParam().bin_dir + ":" + std::getenv("PATH");
        return std::make_unique<fixtures::TmuxScreen>(std::string(std::getenv("PROJECT_BINARY_DIR")) +
                                                          "/bin/cofferlens --env-dir '" + repo_->env_dir() +
                                                          "'; sleep 5",
                                                      width, height, env);
    }
    std::string short_id(std::size_t oldest_first) const { return repo_->snapshot_ids().at(oldest_first).substr(0, 8); }
    static void expect_screen(const fixtures::TmuxScreen& screen, const std::string& regex) {
        EXPECT_TRUE(screen.wait_for(regex)) << "no match for " << regex << " in\n" << screen.capture();
    }

    static inline std::map<std::string, std::unique_ptr<fixtures::ResticRepo>> repos_;
    fixtures::ResticRepo* repo_ = nullptr;
    fixtures::TempDir home_{"home"};
};

}  // namespace e2e
