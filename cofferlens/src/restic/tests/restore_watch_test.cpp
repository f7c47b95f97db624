// Following a running restore: restic's JSON status lines, the bytes a process wrote, and the
// real restore of each restic the tests know reporting through it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "cofferlens/src/envfile/scan.hpp"
#include "cofferlens/src/restic/restore_watch.hpp"
#include "cofferlens/src/restic/runner.hpp"
#include "cofferlens/src/restic/tests/path_override.hpp"
#include "tests/support/restic_binaries.hpp"
#include "tests/support/restic_repo.hpp"

namespace cofferlens::restic {
namespace {

using namespace std::chrono_literals;

TEST(RestoreStatus, StatusAndSummaryLinesAndNothingElse) {
    struct Case {
        const char* name;
        std::string line;
        std::optional<RestoreStatus> expected;
    };
    // The expected values stand in the order summary flag, total files, files restored, files
    // skipped, total bytes, bytes restored, bytes skipped, seconds. A count that is absent or of
    // the wrong type becomes 0 and the line still counts as a status, while absent seconds stay
    // nullopt. A line that is not whole JSON, or of another message type, gives no status at all.
    const Case cases[] = {
        {"a status of 0.18",
         R"({"message_type":"status","seconds_elapsed":2,"percent_done":0.5,"total_files":7,"files_restored":4,)"
         R"("total_bytes":200,"bytes_restored":100})",
         RestoreStatus{false, 7, 4, 0, 200, 100, 0, 2}},
        {"the first status leaves the counts out", R"({"message_type":"status","percent_done":0,"total_files":1})",
         RestoreStatus{false, 1, 0, 0, 0, 0, 0, std::nullopt}},
        {"skipped files of 0.17", R"({"message_type":"status","total_bytes":10,"bytes_skipped":4,"files_skipped":1})",
         RestoreStatus{false, 0, 0, 1, 10, 0, 4, std::nullopt}},
        {"the summary",
         R"({"message_type":"summary","seconds_elapsed":8,"total_files":1,"files_restored":2,"total_bytes":9,"bytes_restored":9})",
         RestoreStatus{true, 1, 2, 0, 9, 9, 0, 8}},
        {"an error line", R"({"message_type":"exit_error","code":1,"message":"Fatal: x"})", std::nullopt},
        {"restic 0.14's text", "restoring <Snapshot 1234abcd of [/src]> to /tmp/t", std::nullopt},
        {"a cut line", R"({"message_type":"status","total_by)", std::nullopt},
        {"a count of the wrong type", R"({"message_type":"status","bytes_restored":"12"})",
         RestoreStatus{false, 0, 0, 0, 0, 0, 0, std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_restore_status(c.line), c.expected) << c.name;
}

TEST(BytesWritten, CountsWhatThisProcessWrites) {
    // The counter covers the whole life of the process, so only the difference between two
    // readings says what the write below added.
    const auto before = bytes_written_by(getpid());
    ASSERT_TRUE(before.has_value());
    fixtures::TempDir dir("written");
    fixtures::write_file(dir / "f", std::string(100000, 'x'));
    const auto after = bytes_written_by(getpid());
    ASSERT_TRUE(after.has_value());
    // At least, not exactly: anything else this process writes between the readings is counted
    // too.
    EXPECT_GE(*after - *before, 100000u);
    // A process that cannot be looked up gives nullopt, which callers can tell from a process that
    // wrote 0 bytes.
    EXPECT_FALSE(bytes_written_by(-1).has_value());
}

TEST(RestoreWatch, TakesStatusLinesOutReportsTheLatestAtMostEachIntervalAndKeepsTheRest) {
    std::vector<RestoreProgress> heard;
    // poll takes the time as an argument, so the 200 ms interval is tested with made-up times and
    // no sleeping.
    RestoreWatch watch([&](const RestoreProgress& p) { heard.push_back(p); }, 200ms);
    const auto t0 = std::chrono::steady_clock::now();
    const auto status = [](int bytes) {
        return R"({"message_type":"status","total_bytes":1000,"bytes_restored":)" + std::to_string(bytes) + "}\n";
    };
    // Two whole lines and the start of a third arrive in one read, as they can from a pipe.
    std::string out = status(100) + status(200) + R"({"message_type":"stat)";
    watch.poll(-1, out, t0);
    // Two statuses in one poll make one report, and the later one wins: 200 of 1000 bytes, not
    // 100.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], (RestoreProgress{200, 1000, false}));
    EXPECT_EQ(out, R"({"message_type":"stat)") << "the status lines are taken out, the unfinished rest waits";
    out += "us\",\"total_bytes\":1000,\"bytes_restored\":300}\n";
    // Only 100 ms have passed since the report at t0, so the completed line is read and its 300
    // bytes are held back.
    watch.poll(-1, out, t0 + 100ms);
    EXPECT_EQ(heard.size(), 1u) << "too soon after the last report";
    const std::string summary = R"({"message_type":"summary","total_bytes":1000,"bytes_restored":1000})"
                                "\n";
    out += summary;
    // At 250 ms the interval is over and the held 300 is reported although no new status came. The
    // summary's 1000 is not taken for progress; its line stays in out for whoever reads the final
    // output.
    watch.poll(-1, out, t0 + 250ms);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], (RestoreProgress{300, 1000, false}));
    EXPECT_EQ(out, summary) << "the summary stays for the end";
}

TEST(RestoreWatch, WithoutStatusLinesItMeasuresWhatTheProcessWrote) {
    std::vector<RestoreProgress> heard;
    RestoreWatch watch([&](const RestoreProgress& p) { heard.push_back(p); });
    std::string out = "restoring <Snapshot 1234abcd of [/src]> to /tmp/t\n";
    // The text holds no status line, so the watch falls back to the byte counter of the given
    // process. The first poll reports at once, without waiting for an interval to pass.
    watch.poll(getpid(), out);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].measured);
    // The second reading matches the reported one because nothing is written between the two.
    EXPECT_EQ(heard[0].bytes, bytes_written_by(getpid()).value_or(0));
    // A byte counter cannot tell how much is still to come, so a measured report has no total.
    EXPECT_FALSE(heard[0].total_bytes);
    EXPECT_EQ(out, "restoring <Snapshot 1234abcd of [/src]> to /tmp/t\n");
}

// A real restore of a 4 MiB file, slowed down, reports through the watch: restic 0.18 in its own words,
// 0.14 by what it wrote.
class WatchedRestore : public testing::TestWithParam<fixtures::ResticBinary> {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the body may rely on the members
        // filled below.
        if (const auto why = fixtures::unavailable(GetParam())) GTEST_SKIP() << *why;
        repo_ = std::make_unique<fixtures::ResticRepo>(GetParam().program);
        slow_.emplace(GetParam(), 1024);  // 4 MiB in about 4 s
        path_.emplace(slow_->bin_dir(), true);
        // Random bytes: restic 0.18 compresses, and only what it reads is slowed down.
        std::mt19937 random(18);
        // The generator above has a fixed seed, so each run backs up the same 4194304 bytes.
        std::string big(4 * 1024 * 1024, '\0');
        for (auto& c : big) c = static_cast<char>(random());
        size_ = big.size();
        // The snapshot's only file has size_ bytes, which is therefore also the total that a
        // restore of it must report.
        repo_->add_snapshot({{"big/data.txt", big}});
    }

    std::unique_ptr<fixtures::ResticRepo> repo_;
    std::size_t size_ = 0;
    std::optional<fixtures::RateLimitedRestic> slow_;
    // Declared after slow_, so PATH is put back before the directory of the slowed restic goes
    // away.
    std::optional<testing_support::PathOverride> path_;
    fixtures::TempDir target_{"restore"};
};

INSTANTIATE_TEST_SUITE_P(Versions, WatchedRestore, testing::ValuesIn(fixtures::restic_binaries()),
                         fixtures::ResticBinaryName());

TEST_P(WatchedRestore, ReportsProgressWhileItRuns) {
    const Vars vars = envfile::scan(repo_->env_dir())->files.at(0).vars;
    std::vector<RestoreProgress> heard;
    const auto out =
        restore(ChildSet(), vars, repo_->snapshot_ids().back().substr(0, 8), target_.path(), {"/big/data.txt"},
                std::make_shared<std::atomic<bool>>(false), {}, [&](const RestoreProgress& p) { heard.push_back(p); });
    ASSERT_TRUE(out.has_value()) << out.error().one_line();
    ASSERT_FALSE(heard.empty());
    // Until restic's first status line the bytes it wrote are the measure; from then on its own
    // figures are (restic 0.14 never prints one).
    const auto first_own = std::find_if(heard.begin(), heard.end(), [](const auto& p) { return !p.measured; });
    // An equality checks both directions: "trixie" must come to figures of its own, and the other
    // restic must stay with measured ones to the end.
    EXPECT_EQ(first_own != heard.end(), GetParam().name == "trixie");
    // After the first of restic's own figures no measured one may follow, since a mix of the two
    // could make the progress jump. Each must give the full 4194304 bytes as its total and never
    // exceed it.
    for (auto it = first_own; it != heard.end(); ++it) {
        EXPECT_FALSE(it->measured);
        EXPECT_EQ(it->total_bytes, size_);
        EXPECT_LE(it->bytes, size_);
    }
    EXPECT_EQ(out->find("\"message_type\":\"status\""), std::string::npos) << "status lines are not kept";
}

}  // namespace
}  // namespace cofferlens::restic
