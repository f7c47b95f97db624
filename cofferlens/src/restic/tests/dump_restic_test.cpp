// `restic dump` for previews, against each real restic the tests know, with a repository made by
// restic itself.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

#include "cofferlens/src/envfile/scan.hpp"
#include "cofferlens/src/restic/dump.hpp"
#include "cofferlens/src/restic/tests/path_override.hpp"
#include "tests/support/restic_binaries.hpp"
#include "tests/support/restic_repo.hpp"

namespace cofferlens::restic {
namespace {

const ChildSet children;

CancelFlag new_flag(bool set = false) { return std::make_shared<std::atomic<bool>>(set); }

// 300 KiB that differ in every 256-byte block, so a wrong cut or a lost chunk shows.
std::string large_text() {
    std::string out;
    for (int line = 0; out.size() < 300 * 1024; ++line) out += "line " + std::to_string(line) + " of the large file\n";
    return out;
}

const std::string latin1_name = "caf\xe9.txt";  // not UTF-8: restic lists it as "caf\uFFFD.txt"

class Dump : public testing::TestWithParam<fixtures::ResticBinary> {
protected:
    void SetUp() override {
        if (const auto why = fixtures::unavailable(GetParam())) GTEST_SKIP() << *why;
        if (!GetParam().bin_dir.empty()) path_.emplace(GetParam().bin_dir, true);
        auto& repo = repos_[GetParam().name];
        if (!repo) {
            repo = std::make_unique<fixtures::ResticRepo>(GetParam().program);
            repo->add_snapshot({{"preview/large.txt", large_text()},
                                {"preview/-rf.txt", "not an option\n"},
                                {"preview/" + latin1_name, "latin-1 name\n"}});
        }
        repo_ = repo.get();
    }
    static void TearDownTestSuite() { repos_.clear(); }

    static Vars vars() { return envfile::scan(repo_->env_dir())->files.at(0).vars; }
    static std::string newest() { return repo_->snapshot_ids().back().substr(0, 8); }
    // restic stores the backed-up directory's files at the snapshot's root.
    static std::string in_source(const std::string& path) { return "/" + path; }
    static void expect_no_lock_left() {
        const auto locks = repo_->restic({"list", "locks", "--no-lock"});
        EXPECT_EQ(locks.exit_code, 0) << locks.err;
        EXPECT_EQ(locks.out, "") << "a lock was left behind";
    }

    static inline std::map<std::string, std::unique_ptr<fixtures::ResticRepo>> repos_;
    static inline fixtures::ResticRepo* repo_ = nullptr;
    std::optional<testing_support::PathOverride> path_;
};

INSTANTIATE_TEST_SUITE_P(Versions, Dump, testing::ValuesIn(fixtures::restic_binaries()), fixtures::ResticBinaryName());

TEST_P(Dump, ReadsASmallFileWhole) {
    const auto dumped =
        dump_start(children, vars(), newest(), in_source("docs/readme.txt"), preview_bytes, new_flag(), LockPolicy{});
    ASSERT_TRUE(dumped.has_value()) << dumped.error().one_line();
    EXPECT_EQ(dumped->bytes, "readme v2\n");
    EXPECT_FALSE(dumped->cut);
}

TEST_P(Dump, StopsAtTheLimitAndLeavesNoLock) {
    const auto dumped =
        dump_start(children, vars(), newest(), in_source("preview/large.txt"), preview_bytes, new_flag(), LockPolicy{});
    ASSERT_TRUE(dumped.has_value()) << dumped.error().one_line();
    EXPECT_TRUE(dumped->cut);
    EXPECT_EQ(dumped->bytes, large_text().substr(0, preview_bytes));
    EXPECT_TRUE(testing_support::children_named("restic").empty()) << "restic was left running";
    expect_no_lock_left();
}

TEST_P(Dump, ANameThatLooksLikeAnOptionIsAPath) {
    const auto dumped =
        dump_start(children, vars(), newest(), in_source("preview/-rf.txt"), preview_bytes, new_flag(), LockPolicy{});
    ASSERT_TRUE(dumped.has_value()) << dumped.error().one_line();
    EXPECT_EQ(dumped->bytes, "not an option\n");
}

TEST_P(Dump, ANameThatIsNotUtf8IsFoundByItsBytes) {
    const std::string listed = in_source("preview/caf\uFFFD.txt");
    const auto exact = resolve_listed_path(children, vars(), newest(), listed, new_flag(), LockPolicy{});
    ASSERT_TRUE(exact.has_value()) << exact.error().one_line();
    EXPECT_EQ(*exact, in_source("preview/" + latin1_name));
    const auto dumped = dump_start(children, vars(), newest(), listed, preview_bytes, new_flag(), LockPolicy{});
    ASSERT_TRUE(dumped.has_value()) << dumped.error().one_line();
    EXPECT_EQ(dumped->bytes, "latin-1 name\n");
}

TEST_P(Dump, FailuresCarryResticsReason) {
    struct Case {
        const char* name;
        std::string path;
        const char* expected;
    };
    const Case cases[] = {
        {"a path not in the snapshot", in_source("preview/missing.txt"), "not found"},
        {"a replaced name that matches nothing", in_source("preview/n\uFFFDpe.txt"),
         "lists no name like n\uFFFDpe.txt"},
    };
    for (const auto& c : cases) {
        const auto dumped = dump_start(children, vars(), newest(), c.path, preview_bytes, new_flag(), LockPolicy{});
        ASSERT_FALSE(dumped.has_value()) << c.name;
        EXPECT_NE(dumped.error().one_line().find(c.expected), std::string::npos)
            << c.name << ": " << dumped.error().one_line();
    }
}

TEST_P(Dump, ACancelledPreviewStopsRestic) {
    const auto dumped = dump_start(children, vars(), newest(), in_source("preview/large.txt"), preview_bytes,
                                   new_flag(true), LockPolicy{});
    ASSERT_FALSE(dumped.has_value());
    EXPECT_EQ(dumped.error().one_line(), "preview cancelled");
    EXPECT_TRUE(testing_support::children_named("restic").empty());
    expect_no_lock_left();
}

TEST(DumpWords, OptionsEndBeforeTheIdAndThePath) {
    EXPECT_EQ(dump_args("abc", "-rf"), (std::vector<std::string>{"dump", "--", "abc", "-rf"}));
    EXPECT_EQ(ls_dir_args("abc", "/-x"), (std::vector<std::string>{"ls", "--", "abc", "/-x"}));
}

TEST(DumpWords, NamesOfOneDirectoryInAPlainListing) {
    const std::string listing =
        "snapshot 1234abcd of [/src] filtered by [/src/a] at 2024-01-01 00:00:00 +0000 UTC):\n"
        "/src/a\n/src/a/caf\xe9\n/src/a/sub\n/src/ab\n/src/a/sub/deeper\n/src/a/last";
    EXPECT_EQ(names_in_listing(listing, "/src/a"), (std::vector<std::string>{"caf\xe9", "sub", "last"}));
    EXPECT_EQ(names_in_listing("/top\n/top/x\n", ""), std::vector<std::string>{"top"});
}

}  // namespace
}  // namespace cofferlens::restic
