// A backfilled week of rotated logs, plain and compressed, read by the history script over the
// real sshd with dash and with bash as the login shell: every figure of the day and week
// windows equals an independent count of the same requests, and the output does not depend on
// the shell or on how many files are read at once. Real Caddy in other encodings too.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <random>

#include "emberwick/internal/parser/aggregated_history.hpp"
#include "emberwick/internal/parser/parse_aggregated_output.hpp"
#include "emberwick/internal/parser/stats.hpp"
#include "emberwick/internal/sshclient/aggregation_script.hpp"
#include "emberwick/internal/sshclient/client.hpp"
#include "emberwick/internal/sshclient/shell_quote.hpp"
#include "emberwick/internal/sshclient/tests/access_lines.hpp"
#include "emberwick/internal/sshclient/tests/client_env.hpp"
#include "emberwick/internal/sshclient/tests/held_awk.hpp"
#include "emberwick/internal/sshclient/tests/live_log_cache.hpp"
#include "tests/support/caddy_server.hpp"
#include "tests/support/process.hpp"
#include "tests/support/ssh_server.hpp"

namespace emberwick::sshclient {
namespace {

namespace fs = std::filesystem;
using tests::caddyLine;
using tests::Request;

// Runs the history script through a local sshd and holds its figures against sums the test takes
// itself. The fixture draws random requests, keeps them in memory and writes the same ones into
// four log files; recount() then adds up the memory while the script and the parser work from the
// files. The test parameter picks the shell in the server's forced command, and run() names the
// shell for the script itself. The progress test holds awk back so that it can look at a load
// under way. The last test leaves the invented lines behind and has Caddy write its log in three
// pairs of formats.
constexpr std::int64_t kHourSeconds = 3600;

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// What the test itself counts of the requests it wrote.
struct Recount {
    // skipped counts the lines that are no request, which the parser must report as skipped and
    // not as requests.
    std::int64_t requests = 0, bytes = 0, skipped = 0;
    // In seconds, as in the log; the comparison with AvgDurationMs multiplies by 1000.
    double durationSum = 0;
    // Kept in the order of the requests; quantile() sorts a copy because it is const.
    std::vector<double> durations;
    // perHour is keyed by the Unix second at which the hour starts. An hour without requests has
    // no key, so sums over it simply miss it.
    std::map<std::int64_t, std::int64_t> codes, perHour;
    parser::CountMap hosts, addresses, paths;

    // Takes the nearest rank: with 5 durations and q = 0.5, ceil(2.5) is 3, so the third smallest
    // is returned from index 2. It needs at least one duration and a q above 0, or the index would
    // wrap around below zero.
    double quantile(double q) const {
        std::vector<double> sorted = durations;
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size()))) - 1];
    }
};

// The garbage line has no time of its own, so the recount places it in the window of the request
// it follows.
struct Written {
    Request request;
    bool garbageAfter = false;  // a line that is no request follows it
};

// Eight days of requests up to a minute ago, with a three-hour outage inside the last day.
class BackfilledWeek : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // Read once and kept, so that the requests, the file times and the windows of the tests
        // all rest on the same moment however long the setup takes.
        now_ = nowSeconds();
        fs::create_directories(logs_);
        // The fixed seed repeats the same sequence of numbers on each run, though the request
        // times and the place where the outage cuts in still move with the clock.
        std::mt19937 random(20261220);
        const std::vector<std::string> hosts = {"www.test", "shop.test", "api.test", "blog.test", "static.test"};
        // Repeated entries are weights: 200 is drawn in 4 of 11 cases and 404 in 2 of 11.
        const std::vector<int> statuses = {200, 200, 200, 200, 204, 301, 304, 404, 404, 500, 503};
        // The division cuts to the full hour. At 10:25 the outage runs from 01:00 to 04:00, which
        // covers three whole hourly bars inside the day window.
        outageFrom_ = (now_ / kHourSeconds - 9) * kHourSeconds;
        const std::int64_t outageFrom = outageFrom_;
        // Each step is 1 to 90 seconds, so the times rise strictly even with the fraction added
        // below. The split into files relies on that order. The step is drawn in the loop header,
        // so the outage's continue still moves time on.
        for (std::int64_t t = now_ - 8 * 86400; t < now_ - 60; t += 1 + static_cast<std::int64_t>(random() % 90)) {
            if (t >= outageFrom && t < outageFrom + 3 * kHourSeconds) continue;
            // Spreads the durations evenly over the orders of magnitude: a draw of 0 gives 0.1 ms,
            // 5000 about 14 ms and 9999 just under 2 s. The quantiles thus lie far apart.
            const double duration = 1e-4 * std::pow(20000.0, static_cast<double>(random() % 10000) / 10000);
            Request r{.ts = static_cast<double>(t) + static_cast<double>(random() % 1000) / 1000,
                      .status = statuses[random() % statuses.size()],
                      .size = static_cast<std::int64_t>(random() % 50000),
                      .host = hosts[random() % hosts.size()],
                      .ip = "198.51.100." + std::to_string(random() % 60),
                      .uri = "/page" + std::to_string(random() % 40) +
                             (random() % 3 == 0 ? "?q=" + std::to_string(random() % 9) : ""),
                      .duration = duration};
            // About one request in fifty is followed by a garbage line.
            written_.push_back({r, random() % 50 == 0});
        }
        // Files as a rotation leaves them: the live log holds the last 20 hours, one plain and
        // two compressed predecessors the days before; each file's time is its last request's.
        const std::vector<std::pair<std::string, std::int64_t>> files = {{"access-1.log.gz", now_ - 5 * 86400},
                                                                         {"access-2.log.gz", now_ - 2 * 86400},
                                                                         {"access.log.1", now_ - 20 * kHourSeconds},
                                                                         {"access.log", now_}};
        // Runs on from file to file, so each request lands in exactly one of them. The last limit
        // is now_, later than any request, so none is left over.
        std::size_t next = 0;
        for (const auto& [name, until] : files) {
            std::string text;
            double last = 0;
            for (; next < written_.size() && written_[next].request.ts < static_cast<double>(until); ++next) {
                text += caddyLine(written_[next].request);
                // Valid JSON on purpose: the line has to be told from a request by its content,
                // not by a syntax error.
                if (written_[next].garbageAfter) text += "{\"msg\":\"not a request\"}\n";
                last = written_[next].request.ts;
            }
            const std::string path = logs_ + "/" + name;
            if (name.ends_with(".gz")) {
                fixtures::run_ok({"sh", "-c", "gzip -c > " + shellQuote(path)}, {.stdin_data = text});
            } else {
                fixtures::write_file(path, text);
            }
            // Has to come after the write, which sets the file's time to the present. The fraction
            // is cut off, so a last request at 1700.9 dates the file 1700.
            fixtures::run_ok({"touch", "-d", "@" + std::to_string(static_cast<std::int64_t>(last)), path});
        }
        client_ = tests::connectTo(server_);
        // A fatal failure here keeps the test body from running, so the tests use client_ without
        // checking it.
        ASSERT_TRUE(client_);
    }

    // The window includes its first second: a request at exactly `since` counts. With 0 it counts
    // everything that was written.
    Recount recount(std::int64_t since) const {
        Recount c;
        for (const Written& w : written_) {
            const Request& r = w.request;
            if (r.ts < static_cast<double>(since)) continue;
            ++c.requests;
            c.bytes += r.size;
            c.durationSum += r.duration;
            c.durations.push_back(r.duration);
            ++c.codes[r.status];
            // Cuts the time to its hour: 7300.5 becomes 7300, divided 2, and so the key 7200.
            ++c.perHour[static_cast<std::int64_t>(r.ts) / kHourSeconds * kHourSeconds];
            ++c.hosts[r.host];
            ++c.addresses[r.ip];
            // The query is dropped with the parser's own function, so /page7?q=3 and /page7 have
            // to share an entry on both sides.
            ++c.paths[std::string(parser::PathOf(r.uri))];
            if (w.garbageAfter) ++c.skipped;
        }
        return c;
    }

    // The command reads like "exec taskset -c 0 dash -c '...'". The login shell parses it first,
    // so the script is quoted to arrive as one argument. Runs given the same cacheParent can share
    // caches; a new directory makes the script start without them.
    std::string run(const std::string& shell, const std::string& cacheParent, const std::string& prefix = "") {
        auto result = client_->RunCommand("exec " + prefix + shell + " -c " +
                                          shellQuote(aggregationScript(logs_ + "/access.log", 8, cacheParent)));
        // An EXPECT, since the fatal ASSERT macros cannot be used in a function that returns a
        // value. The output is returned even after a failed command.
        EXPECT_TRUE(result.status) << result.status.error().one_line();
        return result.output;
    }

    std::int64_t now_ = 0;
    std::int64_t outageFrom_ = 0;  // three hours without requests start here
    std::vector<Written> written_;
    // The order of these members matters. server_ is built from awk_ and logs_ from server_, so
    // each must stand after what it uses; destruction runs the other way, and client_ is let go
    // before the server goes.
    tests::HeldAwk awk_;
    fixtures::SshServer server_{{.force_command = awk_.forceCommand(GetParam())}};
    std::shared_ptr<Client> client_;
    fixtures::TempDir caches_{"caches"};
    std::string logs_ = server_.server_dir() + "/logs";
};

TEST_P(BackfilledWeek, EveryFigureOfTheDayAndTheWeekEqualsARecount) {
    struct Window {
        const char* name;
        std::int64_t bar, bars;
    };
    const std::string output = run(GetParam(), caches_.path());
    // One output serves both windows. The week has 28 bars of 6 hours, 168 hours in all.
    for (const Window& window : {Window{"day", kHourSeconds, 24}, Window{"week", 6 * kHourSeconds, 28}}) {
        SCOPED_TRACE(window.name);
        // The current bar counts as one of them, hence the minus one. If now_ lies in hour 1000,
        // the day starts at hour 977; the week takes 1000 / 6 = 166, less 27 is 139, and starts at
        // hour 834.
        const std::int64_t since = (now_ / window.bar - (window.bars - 1)) * window.bar;
        // Parsed anew for each window, because FilterSince works on the history itself and the
        // week needs what the day has dropped.
        auto history = *parser::ParseAggregatedOutput(output);
        history->FilterSince(since);
        const auto stats = history->ToStats();
        const Recount want = recount(since);
        // Also guards the lines below, which divide by the count and take quantiles of the
        // durations.
        ASSERT_GT(want.requests, 1000);
        EXPECT_EQ(stats->TotalRequests, want.requests);
        EXPECT_EQ(stats->TotalBytes, want.bytes);
        EXPECT_EQ(stats->StatusCodes, want.codes);
        EXPECT_EQ(*stats->TopHosts, want.hosts);
        EXPECT_EQ(*stats->TopIPs, want.addresses);
        EXPECT_EQ(*stats->TopPaths, want.paths);
        EXPECT_EQ(stats->SkippedLines, want.skipped);
        EXPECT_NEAR(stats->AvgDurationMs, want.durationSum / static_cast<double>(want.requests) * 1000, 1e-6);
        // Counts must match exactly, quantiles only within 2 percent: where the recount says 100
        // ms, 98 to 102 ms will do.
        for (double q : {0.50, 0.95, 0.99})
            EXPECT_NEAR(stats->Latency.Quantile(q), want.quantile(q), want.quantile(q) * 0.02) << q;

        const auto bars =
            history->ToBuckets(std::chrono::seconds(window.bar), std::chrono::sys_seconds{std::chrono::seconds{since}},
                               std::chrono::sys_seconds{std::chrono::seconds{now_}});
        ASSERT_EQ(static_cast<std::int64_t>(bars.size()), window.bars);
        int outage = 0;
        for (const auto& bar : bars) {
            const std::int64_t start = bar.Time.time_since_epoch().count();
            std::int64_t expected = 0;
            // The range is half open, so an hour on the border belongs to one bar. A 6-hour bar
            // starting at 21600 takes the hours from 21600 to 39600 and leaves 43200 to the next.
            for (const auto& [hour, count] : want.perHour)
                if (hour >= start && hour < start + window.bar) {
                    expected += count;
                }
            EXPECT_EQ(bar.Requests, expected) << start;
            // Only a bar that lies wholly inside the outage is empty: a 6-hour bar of the week
            // that starts in it also holds the hours after it.
            if (start >= outageFrom_ && start + window.bar <= outageFrom_ + 3 * kHourSeconds) {
                EXPECT_EQ(bar.Requests, 0) << "an hour of the outage";
                ++outage;
            }
        }
        // A 6-hour bar cannot fit into a 3-hour outage, so the count of empty bars means something
        // only for the day.
        if (window.bar == kHourSeconds) {
            EXPECT_EQ(outage, 3) << "the outage's hours are bars of their own";
        }
    }
}

// The output without its progress lines, which depend on timing; and the last of those.
std::pair<std::string, std::string> figuresAndProgress(const std::string& output) {
    std::string figures, progress;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        // The line keeps its line feed, so the figures joined together are byte for byte the
        // output minus the progress lines. A last line without a line feed runs to the end.
        const std::string line = output.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
        if (line.starts_with("%\t")) {
            progress = line;
        } else {
            figures += line;
        }
        start = end == std::string::npos ? output.size() : end + 1;
    }
    return {figures, progress};
}

// Each run that has to read the logs itself gets its own empty cache directory; with a shared one
// it could repeat the first run's results and prove nothing.
TEST_P(BackfilledWeek, TheOutputIsTheSameWithEitherShellAndReadInParallelOrOneByOne) {
    fixtures::TempDir other("othercaches");
    fixtures::TempDir serial("serialcaches");
    const auto [mine, progress] = figuresAndProgress(run(GetParam(), caches_.path()));
    EXPECT_EQ(progress, "%\t4\t4\n") << "all four files done";
    // The parameter is made a std::string because comparing two char pointers would compare
    // addresses. Only the shell that runs the script changes here; the server's forced command
    // keeps the parameter's.
    EXPECT_EQ(figuresAndProgress(run(GetParam() == std::string("dash") ? "bash" : "dash", other.path())).first, mine);
    // One CPU: nproc says 1, so one file after the other.
    EXPECT_EQ(figuresAndProgress(run(GetParam(), serial.path(), "taskset -c 0 ")).first, mine);
    EXPECT_EQ(figuresAndProgress(run(GetParam(), caches_.path())).first.size(), mine.size()) << "from the caches";
}

TEST_P(BackfilledWeek, ALoadTellsHowManyOfTheFilesFoundAreDoneBeforeItsResult) {
    const std::string live = logs_ + "/access.log";
    // LoadAggregatedHistory is given no cache directory, so its caches land in the shared place
    // under /tmp. One guard for each log file removes them when the test ends, also after a failed
    // assertion.
    std::vector<std::unique_ptr<tests::RemovesLiveLogCache>> caches;
    for (const auto& entry : fs::directory_iterator(logs_))
        caches.push_back(std::make_unique<tests::RemovesLiveLogCache>(entry.path().string()));
    std::mutex mutex;
    std::vector<parser::HistoryProgress> reports;
    // Copies the list under the lock, since reports are added from another thread while this one
    // polls.
    const auto reported = [&] {
        std::lock_guard lock(mutex);
        return reports;
    };
    // Must come before the load starts, or the files could be finished before the first report is
    // looked at.
    awk_.hold();
    auto loading = std::async(std::launch::async, [&] {
        return client_->LoadAggregatedHistory(live, 8, [&](const parser::HistoryProgress& progress) {
            std::lock_guard lock(mutex);
            reports.push_back(progress);
        });
    });
    // The result is only noted here and asserted after release() and get(). A fatal failure at
    // this point would leave the function, and the destructor of the std::async future would wait
    // for a load that is still held up.
    const bool heard = fixtures::wait_until([&] { return !reported().empty(); }, std::chrono::seconds(20));
    const auto whileHeld = reported();
    awk_.release();
    const auto history = loading.get();
    ASSERT_TRUE(heard) << "no progress while the files were being read";
    EXPECT_EQ(whileHeld.front(), (parser::HistoryProgress{0, 4})) << "four files found, none done yet";
    ASSERT_TRUE(history) << history.error().one_line();
    EXPECT_EQ((*history)->ToStats()->TotalRequests, recount(0).requests);
    const auto all = reported();
    EXPECT_EQ(all.back(), (parser::HistoryProgress{4, 4}));
    // Starts at the second report, as the first was checked above. The number done may repeat from
    // one report to the next but must not fall.
    for (std::size_t i = 1; i < all.size(); ++i) {
        EXPECT_EQ(all[i].found, 4);
        EXPECT_GE(all[i].done, all[i - 1].done) << "report " << i;
    }
}

// The lambda names the instances by shell, so a failure reads .../dash or .../bash instead of an
// index.
INSTANTIATE_TEST_SUITE_P(LoginShell, BackfilledWeek, ::testing::Values("dash", "bash"),
                         [](const auto& info) { return std::string(info.param); });

TEST(HistoryOfRealCaddy, OtherTimeAndDurationFormatsAreCounted) {
    struct Case {
        const char* timeFormat;
        const char* durationFormat;
    };
    fixtures::SshServer server;
    auto client = tests::connectTo(server);
    ASSERT_TRUE(client);
    for (const auto& c : {Case{"iso8601", "string"}, Case{"unix_nano", "nanos"}, Case{"rfc3339_nano", "seconds"}}) {
        SCOPED_TRACE(std::string(c.timeFormat) + ", " + c.durationFormat);
        // Taken before Caddy starts, as the lower limit for the times of the errors below.
        const std::int64_t started = nowSeconds();
        fixtures::CaddyServer caddy({.time_format = c.timeFormat, .duration_format = c.durationFormat});
        const tests::RemovesLiveLogCache cleanUp(caddy.log_path());
        for (const auto& [host, path] :
             std::vector<std::pair<std::string, std::string>>{{"alpha.test", "/"},
                                                              {"alpha.test", "/missing"},
                                                              {"beta.test", "/static.txt?v=2"},
                                                              {"gamma.test", "/boom"}})
            caddy.get(host, path);
        // The answer to a request does not prove that its log line is on disk yet, so the load
        // waits for all four.
        ASSERT_TRUE(caddy.wait_for_lines(4));
        auto history = client->LoadAggregatedHistory(caddy.log_path(), 2);
        ASSERT_TRUE(history) << history.error().one_line();
        const auto stats = (*history)->ToStats();
        EXPECT_EQ(stats->TotalRequests, 4);
        EXPECT_EQ(stats->SkippedLines, 0);
        EXPECT_EQ(*stats->TopHosts, (parser::CountMap{{"alpha.test", 2}, {"beta.test", 1}, {"gamma.test", 1}}));
        EXPECT_EQ(*stats->TopPaths, (parser::CountMap{{"/", 1}, {"/missing", 1}, {"/static.txt", 1}, {"/boom", 1}}));
        // Shows how the four requests were answered: / and /static.txt with 200, /missing with 404
        // and /boom with 500.
        EXPECT_EQ(stats->StatusCodes, (std::map<std::int64_t, std::int64_t>{{200, 2}, {404, 1}, {500, 1}}));
        EXPECT_GT(stats->Latency.Quantile(0.5), 0);
        // In seconds. Catches a mistaken unit: 1 ms logged as 1000000 nanoseconds and read as
        // seconds would be far above 5.
        EXPECT_LT(stats->Latency.Quantile(1), 5);
        ASSERT_EQ((*history)->Errors.size(), 2u);
        for (const auto& e : (*history)->Errors) {
            // A second of slack on either side takes up rounding, while a time read in the wrong
            // unit or zone falls well outside.
            EXPECT_GE(e.Time.time_since_epoch().count(), started - 1);
            EXPECT_LE(e.Time.time_since_epoch().count(), nowSeconds() + 1);
        }
    }
}

}  // namespace
}  // namespace emberwick::sshclient
