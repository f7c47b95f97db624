// The aggregation script run for real over SSH, by dash with mawk and by bash with gawk as the
// server's shell and awk: which files it reads, its caches, its bounds, Caddy's encodings.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "emberwick/internal/parser/aggregated_history.hpp"
#include "emberwick/internal/parser/latency_histogram.hpp"
#include "emberwick/internal/parser/parse_aggregated_output.hpp"
#include "emberwick/internal/sshclient/aggregation_script.hpp"
#include "emberwick/internal/sshclient/client.hpp"
#include "emberwick/internal/sshclient/shell_quote.hpp"
#include "emberwick/internal/sshclient/tests/access_lines.hpp"
#include "emberwick/internal/sshclient/tests/client_env.hpp"
#include "emberwick/internal/sshclient/tests/live_log_cache.hpp"
#include "tests/support/process.hpp"
#include "tests/support/ssh_server.hpp"

namespace emberwick::sshclient {
namespace {

namespace fs = std::filesystem;
using tests::caddyLine;
using tests::kHour;
using tests::lines;

// A last line without a line feed counts too, and a final line feed adds no empty line.
std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The records with this tag, without it.
std::vector<std::string> records(const std::string& output, const std::string& tag) {
    // The tab belongs to the match, so a tag cannot pick up records whose longer tag merely begins
    // with it.
    std::vector<std::string> rows;
    for (const auto& line : textLines(output))
        if (line.starts_with(tag + "\t")) rows.push_back(line.substr(tag.size() + 1));
    return rows;
}

// One pair of programs standing in for a server: the shell is looked up on PATH, the awk is taken
// from /usr/bin.
struct Peer {
    const char* shell;
    const char* awk;
};

// Gives each test its own SSH server, log directory, awk wrapper and cache parent, so no cache
// carries over from one test to the next. Tests write logs, call run, then look at the raw
// records, the parsed figures or the cache files. A second run in the same test finds the caches
// the first one left.
class Aggregation : public ::testing::TestWithParam<Peer> {
protected:
    void SetUp() override {
        client_ = tests::connectTo(server_);
        ASSERT_TRUE(client_);
        // The server's awk is whichever comes first on PATH; the wrapper also proves it ran.
        fs::create_directories(bin_.path());
        // The full path is needed: the wrapper comes first on PATH, so a plain "awk" inside it
        // would start the wrapper again.
        const std::string awk = std::string("/usr/bin/") + GetParam().awk;
        fixtures::write_file(
            bin_ / "awk", "#!/bin/sh\necho used >> " + shellQuote(bin_ / "awk-used") + "\nexec " + awk + " \"$@\"\n");
        fs::permissions(bin_ / "awk", fs::perms::owner_all);
        fs::create_directories(logs_);
    }

    void TearDown() override {
        // Without this check a PATH that did not reach the script would let every test pass on the
        // machine's default awk. Tests that stopped before run are left alone.
        if (ran_) {
            EXPECT_TRUE(fs::exists(bin_ / "awk-used")) << GetParam().awk << " was never run";
        }
    }

    // Runs the script as the product builds it, with this test's shell, awk and cache parent.
    std::string run(const std::string& logPath, std::int64_t days = 2) {
        ran_ = true;
        // The script is quoted to travel as a single word after -c; the login shell only sets PATH
        // and is then replaced by the shell under test.
        auto result = client_->RunCommand("PATH=" + shellQuote(bin_.path()) + ":$PATH exec " + GetParam().shell +
                                          " -c " + shellQuote(aggregationScript(logPath, days, cacheParent_.path())));
        EXPECT_TRUE(result.status) << result.status.error().one_line();
        return result.output;
    }

    // A parse failure is recorded and empty figures are returned, so the caller's comparisons fail
    // too instead of dereferencing nothing.
    std::shared_ptr<parser::Stats> stats(const std::string& output) {
        auto history = parser::ParseAggregatedOutput(output);
        EXPECT_TRUE(history) << history.error().one_line() << "\n" << output;
        return history ? (*history)->ToStats() : parser::NewStats();
    }

    // Built from the test's own user id, so it names the right directory only while the server
    // runs commands as the same user.
    std::string cacheDir() const { return cacheParent_ / ("emberwick-" + std::to_string(geteuid())); }
    std::string cacheOf(const std::string& path) const { return tests::cacheStem(cacheDir(), path, "v3"); }

    // Appending keeps the inode and the earlier bytes, which is what marks a log as grown rather
    // than replaced. The stream closes on return, so a following run sees all of the text.
    void append(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::app | std::ios::binary);
        out << text;
    }

    // The order of these members matters: logs_ is built from server_, and live_ from logs_.
    fixtures::SshServer server_;
    std::shared_ptr<Client> client_;
    fixtures::TempDir bin_{"awkbin"};
    fixtures::TempDir cacheParent_{"cacheparent"};
    std::string logs_ = server_.server_dir() + "/var/log/caddy";
    std::string live_ = logs_ + "/access.log";
    bool ran_ = false;
};

// Places files that differ in one respect each (name, compression, age, directory) and gives each
// its own host, so the host counts tell which files were read.
TEST_P(Aggregation, ReadsTheLogAndItsRecentRotationsOnly) {
    append(live_, lines(3, {.host = "live.test"}) + "not json at all\n" +
                      caddyLine({.ts = kHour + 20.75, .status = 404, .uri = "/missing?q=1"}));
    append(logs_ + "/access.log.1", lines(2, {.host = "one.test"}));
    // These lines lie an hour before the rest, so the compressed file alone fills the earlier
    // hour.
    fixtures::run_ok({"sh", "-c", "gzip -c > " + shellQuote(logs_ + "/access-2024-05-01T10-00-00.000.log.gz")},
                     {.stdin_data = lines(4, {.ts = kHour - 3600, .host = "gz.test"})});
    append(logs_ + "/error.log", lines(5, {.host = "error.test"}));
    append(logs_ + "/access.log.9", lines(6, {.host = "old.test"}));
    // The lines inside are as recent as the others; only the file's modification time puts it
    // outside the two days asked for.
    fixtures::run_ok({"touch", "-d", "10 days ago", logs_ + "/access.log.9"});
    fs::create_directories(logs_ + "/sub");
    append(logs_ + "/sub/access.log.2", lines(1, {.host = "sub.test"}));

    const auto output = run(live_);
    // One block per file read: the live log, its .1, the compressed one and the one in the
    // subdirectory.
    EXPECT_EQ(records(output, "#").size(), 4u) << output;
    EXPECT_EQ(records(output, "%").back(), "4\t4") << "how far the load is, last: all done";
    const auto history = *parser::ParseAggregatedOutput(output);
    ASSERT_EQ(history->Hours.size(), 2u);
    EXPECT_EQ(history->Hours.begin()->first, kHour - 3600);
    // 4 requests from the live log, 2 from access.log.1 and 1 from the subdirectory; the line that
    // is not JSON counts as skipped only.
    EXPECT_EQ(history->Hours.at(kHour).Requests, 7);
    EXPECT_EQ(history->Hours.at(kHour).StatusCodes, (std::map<std::int64_t, std::int64_t>{{200, 6}, {404, 1}}));
    EXPECT_EQ(history->Hours.at(kHour).Skipped, 1);
    const auto s = history->ToStats();
    EXPECT_EQ(s->TotalRequests, 4 + 2 + 4 + 1);
    // An exact comparison, so a single request from error.log or the old rotation would show as an
    // extra host.
    EXPECT_EQ(*s->TopHosts, (parser::CountMap{{"live.test", 4}, {"one.test", 2}, {"gz.test", 4}, {"sub.test", 1}}));
    // The path count drops the query that the error record below keeps.
    EXPECT_EQ(*s->TopPaths, (parser::CountMap{{"/", 10}, {"/missing", 1}}));
    EXPECT_NEAR(s->AvgDurationMs, 250, 1e-6);
    ASSERT_EQ(history->Errors.size(), 1u);
    // The time 20.75 is cut to the whole second, not rounded up to 21.
    EXPECT_EQ(history->Errors[0].Time.time_since_epoch().count(), kHour + 20);
    EXPECT_EQ(history->Errors[0].URI, "/missing?q=1");
    EXPECT_EQ(records(output, "E"),
              std::vector<std::string>{std::to_string(kHour + 20) + "\t404\tGET\t/missing?q=1\tlive.test\t10.0.0.1"});
}

// Grows the log in steps and checks that old and new figures are added exactly once.
TEST_P(Aggregation, LiveLogCacheIsExtendedByTheBytesWrittenSince) {
    append(live_, lines(20, {}));
    EXPECT_EQ(stats(run(live_))->TotalRequests, 20);
    struct stat info {};
    ASSERT_EQ(stat(live_.c_str(), &info), 0);
    // Reads the cache file anew at each call. Its last line holds the inode and the size up to
    // which the log was counted, the point from which the next load goes on.
    const auto trailer = [&] { return textLines(fixtures::read_file(cacheOf(live_))).back(); };
    EXPECT_TRUE(trailer().starts_with("#\t" + std::to_string(info.st_ino) + "\t" + std::to_string(info.st_size) + "\t"))
        << trailer();

    // A line still being written is left for the next load.
    const std::string next = caddyLine({.size = 1});
    // Ten whole lines and the first 50 bytes of an eleventh.
    append(live_, lines(10, {.size = 1}) + next.substr(0, 50));
    const auto s = stats(run(live_));
    EXPECT_EQ(s->TotalRequests, 30);
    // 20 lines of 100 bytes and 10 of 1 byte; the half line adds neither bytes nor a skipped line.
    EXPECT_EQ(s->TotalBytes, 2010);
    EXPECT_EQ(s->SkippedLines, 0);
    // Completes the eleventh line. It counts as a request only if the next load starts at its
    // beginning, not at the old end of the file.
    append(live_, next.substr(50));
    EXPECT_EQ(stats(run(live_))->TotalRequests, 31);
    EXPECT_EQ(stats(run(live_))->TotalRequests, 31) << "a load without new lines adds nothing";
    // Without merging, each extension would leave another record for the same hour.
    EXPECT_EQ(records(fixtures::read_file(cacheOf(live_)), "H").size(), 1u) << "one merged block";
}

// Covers both ways a log can stop being the continuation of what was cached: another inode, or
// fewer bytes than were already counted.
TEST_P(Aggregation, RotationOrTruncationRebuildsTheLiveCache) {
    append(live_, lines(20, {}));
    run(live_);
    // A new file moved into place always has a new inode.
    fixtures::write_file(live_ + ".new", lines(25, {.size = 2}));
    fs::rename(live_ + ".new", live_);
    // 25 lines of 2 bytes; keeping the old figures would give 2050.
    EXPECT_EQ(stats(run(live_))->TotalBytes, 50);

    fixtures::write_file(live_, lines(3, {.size = 5}));  // same inode, shorter
    EXPECT_EQ(stats(run(live_))->TotalBytes, 15);
    // The second load uses the rebuilt cache and must not count the three lines again.
    EXPECT_EQ(stats(run(live_))->TotalBytes, 15);
}

TEST_P(Aggregation, RotatedFileIsReadAgainOnlyWhenItChanged) {
    const std::string gz = logs_ + "/access.log.2.gz";
    // The live log is empty, so every request counted comes from the compressed file.
    append(live_, "");
    const auto writeGz = [&](int count) {
        fixtures::run_ok({"sh", "-c", "gzip -c > " + shellQuote(gz)},
                         {.stdin_data = lines(count, {.host = "gz.test"})});
    };
    writeGz(4);
    EXPECT_EQ(stats(run(live_))->TotalRequests, 4);
    const std::string cache = cacheOf(gz);
    ASSERT_TRUE(fs::exists(cache));
    // Served from the cache: the file's content no longer matters while it is older.
    fixtures::write_file(cache, "O\t" + std::to_string(kHour) + "\t1\tfrom.cache\n" + fixtures::read_file(cache));
    // The cache was written moments ago, so this makes the log file clearly older. The host
    // planted in the cache can only appear if the cache is served.
    fixtures::run_ok({"touch", "-d", "1 hour ago", gz});
    EXPECT_EQ(stats(run(live_))->TopHosts->count("from.cache"), 1u);

    writeGz(7);
    // Sets the time a minute ahead, which makes the file newer than its cache even when both were
    // written within the same second.
    fixtures::run_ok({"touch", "-d", "1 minute", gz});
    const auto s = stats(run(live_));
    // 7, not 11: a changed rotated file replaces its cached figures instead of adding to them.
    EXPECT_EQ(s->TotalRequests, 7);
    EXPECT_EQ(s->TopHosts->count("from.cache"), 0u);
}

// Overfills each bounded list by a known amount, so that the entries kept and the entries dropped
// can both be named.
TEST_P(Aggregation, ErrorsAndTheListsOfEachHourAreBounded) {
    std::string text;
    // One error a second from the default address, each with its own path and a status running
    // from 500 to 503.
    for (int i = 0; i < 150; ++i)
        text +=
            caddyLine({.ts = static_cast<double>(kHour + i), .status = 500 + i % 4, .uri = "/e" + std::to_string(i)});
    // Address and path n are seen n times: the 100 busiest addresses are 10.0.0.1 (the errors')
    // and 52 … 150; in the next hour there are only two requests.
    for (int n = 1; n <= 150; ++n) {
        text += lines(n, {.ts = kHour + 600, .ip = "192.0.2." + std::to_string(n), .uri = "/p" + std::to_string(n)});
    }
    // This address is far too rare for the first hour's list, so it survives here only if the
    // bound applies to each hour by itself.
    text += lines(2, {.ts = kHour + 3600, .ip = "192.0.2.1", .uri = "/p1"});
    append(live_, text);

    const auto output = run(live_);
    const auto errors = records(output, "E");
    ASSERT_EQ(errors.size(), 100u);
    // The newest 100 of 150 errors are kept, numbers 50 to 149, oldest first; number 50 has status
    // 500 + 50 % 4 = 502.
    EXPECT_TRUE(errors.front().starts_with(std::to_string(kHour + 50) + "\t502\tGET\t/e50\t")) << errors.front();
    EXPECT_TRUE(errors.back().starts_with(std::to_string(kHour + 149) + "\t")) << errors.back();
    const auto history = *parser::ParseAggregatedOutput(output);
    const auto& first = history->Hours.at(kHour);
    ASSERT_EQ(first.Addresses.size(), 100u);
    EXPECT_EQ(first.Addresses.at("10.0.0.1"), 150);
    EXPECT_EQ(first.Addresses.at("192.0.2.150"), 150);
    EXPECT_EQ(first.Addresses.count("192.0.2.51"), 0u);
    EXPECT_EQ(first.Addresses.at("192.0.2.52"), 52);
    // Each error path is seen only once, so /p51 to /p150 fill this list.
    ASSERT_EQ(first.Paths.size(), 100u);
    EXPECT_EQ(first.Paths.at("/p52"), 52);
    // 150 errors and 1 + 2 + … + 150 = 11325 other requests. The bounds cut the lists, never the
    // totals.
    EXPECT_EQ(first.Requests, 150 + 150 * 151 / 2) << "totals stay exact";
    EXPECT_EQ(history->Hours.at(kHour + 3600).Addresses, (parser::CountMap{{"192.0.2.1", 2}}));
}

TEST_P(Aggregation, ASlowLoadSaysHowFarItIsAtLeastOnceASecond) {
    append(live_, lines(3, {}));
    const std::string awk = std::string("/usr/bin/") + GetParam().awk;
    // Replaces the wrapper with one that waits before it works, and still leaves the mark TearDown
    // looks for.
    fixtures::write_file(bin_ / "awk", "#!/bin/sh\necho used >> " + shellQuote(bin_ / "awk-used") +
                                           "\nsleep 2.5\nexec " + awk + " \"$@\"\n");
    const auto progress = records(run(live_), "%");
    // A wait of 2.5 seconds leaves time for the first report and at least one repeat before the
    // final one.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), "0\t1");
    EXPECT_EQ(progress[1], "0\t1") << "repeated while nothing changes";
    EXPECT_EQ(progress.back(), "1\t1");
}

TEST_P(Aggregation, StatusCodesAndLargeNumbersStayWhole) {
    // 5000000000 does not fit in 32 bits, so an awk that clamps it or prints it as 5e+09 would be
    // caught.
    append(live_, caddyLine({.status = 101, .size = 7}) + caddyLine({.status = 302, .size = 5000000000}) +
                      caddyLine({.status = 204}));
    const auto output = run(live_);
    // The columns are hour, requests, bytes and seconds: 7 + 5000000000 + 100 bytes, and three
    // times 0.25 s.
    EXPECT_EQ(records(output, "H"), std::vector<std::string>{std::to_string(kHour) + "\t3\t5000000107\t0.750000000"});
    EXPECT_EQ(stats(output)->StatusCodes, (std::map<std::int64_t, std::int64_t>{{101, 1}, {204, 1}, {302, 1}}));
}

TEST_P(Aggregation, EveryLineThatIsNoRequestIsCounted) {
    std::string noTs = caddyLine({});
    // The line stays well-formed JSON and lacks nothing but its time.
    noTs.replace(noTs.find("\"ts\":"), 5, "\"tz\":");
    std::string otherMessage = caddyLine({});
    otherMessage.replace(otherMessage.find("handled request"), 15, "handled requesx");
    // Two lines before the first request count in its hour, the rest in the hour before them.
    append(live_, "garbage\n{}\n" + caddyLine({.ts = kHour + 3600}) + noTs + otherMessage + "\n" +
                      caddyLine({.ts = kHour + 7200, .host = "counted.test"}) + "tail\n");
    const auto history = *parser::ParseAggregatedOutput(run(live_));
    // Before the request "garbage" and "{}", after it the line without a time, the one with
    // another message and the empty line that the extra line feed makes.
    EXPECT_EQ(history->Hours.at(kHour + 3600).Skipped, 2 + 3);
    EXPECT_EQ(history->Hours.at(kHour + 7200).Skipped, 1);
    EXPECT_EQ(history->ToStats()->TotalRequests, 2);

    // A file without a single readable request: its lines have no hour but still count.
    append(logs_ + "/access.log.1", "2024/05/01 10:00:00 [INFO] not an access log\nline two\n");
    const auto output = run(live_);
    // A dash stands where the hour would be.
    EXPECT_EQ(records(output, "S").back(), "-\t2");
    EXPECT_EQ(stats(output)->SkippedLines, 2 + 3 + 1 + 2);
}

// Writes the same moment and duration in each encoding and expects the same records from all of
// them.
TEST_P(Aggregation, EveryTimeAndDurationEncodingOfCaddy) {
    struct Case {
        const char* name;
        std::string ts, duration;
    };
    // All 2024-05-06T13:00:30.5Z, 1.5 ms.
    const double ts = kHour + 30.5;
    // An empty text leaves the number in place. The offsets must be applied: 14:00:30 at +0100 and
    // 08:30:30 at -04:30 are both 13:00:30 UTC, 30 seconds into the hour.
    for (const auto& c : {
             Case{"seconds, seconds", "", ""},
             Case{"milliseconds, nanoseconds", "1715000430500.25", "1500000"},
             Case{"nanoseconds, string", "1715000430500000000", R"("1.5ms")"},
             Case{"iso8601, string in µs", R"("2024-05-06T14:00:30.500+0100")", R"("1500µs")"},
             Case{"rfc3339, string", R"("2024-05-06T13:00:30Z")", R"("0.0015s")"},
             Case{"rfc3339_nano, seconds", R"("2024-05-06T08:30:30.5000001-04:30")", ""},
         }) {
        // The log is rewritten in place for each case. As a single request is expected every time,
        // the cached figures of the case before must not be added.
        fixtures::write_file(
            live_,
            caddyLine({.ts = ts, .status = 500, .duration = 0.0015, .tsText = c.ts, .durationText = c.duration}));
        const auto output = run(live_);
        EXPECT_EQ(records(output, "H"), std::vector<std::string>{std::to_string(kHour) + "\t1\t100\t0.001500000"})
            << c.name;
        // The awk's bucket number must equal the one the C++ histogram computes, or loaded and
        // live figures would not fit together.
        EXPECT_EQ(records(output, "D"),
                  std::vector<std::string>{std::to_string(kHour) + "\t" +
                                           std::to_string(parser::LatencyHistogram::BucketOf(0.0015)) + "\t1"})
            << c.name;
        ASSERT_EQ(records(output, "E").size(), 1u) << c.name;
        // Compares whole seconds only, since one of the encodings carries no fraction.
        EXPECT_TRUE(records(output, "E")[0].starts_with(std::to_string(kHour + 30) + "\t500\t")) << c.name;
    }
}

// Compares the script's bucket arithmetic with the histogram's over the whole range from zero to
// more than an hour.
TEST_P(Aggregation, ResponseTimeBucketsAreTheHistogramsBuckets) {
    std::string text;
    std::vector<double> durations;
    // Steps of a constant factor spread the samples evenly over the magnitudes, from nanoseconds
    // to thousands of seconds.
    for (double d = 3e-9; d < 5000; d *= 1.37) durations.push_back(d);
    // Whole numbers are left out: Caddy writes whole nanoseconds that way.
    for (double d : {0.0, 1e-9, 2e-9, 0.001, 0.5, 1.5, 2.25, 1024e-9}) durations.push_back(d);
    // caddyLine prints 17 significant digits, enough to read back the same double, so a value near
    // a bucket's edge cannot change sides through printing.
    for (double d : durations) text += caddyLine({.duration = d});
    append(live_, text);
    std::map<std::string, std::int64_t> expected;
    for (double d : durations)
        ++expected[std::to_string(kHour) + "\t" + std::to_string(parser::LatencyHistogram::BucketOf(d))];
    std::map<std::string, std::int64_t> got;
    // Cuts each row at its last tab into hour and bucket on one side and the count on the other;
    // adding up allows a bucket to come in more than one row.
    for (const auto& row : records(run(live_), "D"))
        got[row.substr(0, row.rfind('\t'))] += std::stoll(row.substr(row.rfind('\t') + 1));
    EXPECT_EQ(got, expected);
}

// The path passes through two shells and a name pattern, so a slip in quoting at any level would
// run $(id), expand $HOME or miss the files.
TEST_P(Aggregation, LogPathWithBlanksQuotesAndDollarSigns) {
    const std::string dir = server_.server_dir() + "/it's $HOME";
    fs::create_directories(dir);
    const std::string live = dir + "/my \"access\" $(id).log";
    append(live, lines(2, {}));
    append(live + ".1", lines(3, {.host = "one.test"}));
    append(dir + "/my \"access\" $(id)-2024.log.gz", "");  // empty: read, gives an empty block
    // Shares the directory but not the name; if it were read, the total would be 14.
    append(dir + "/other.log", lines(9, {}));
    const auto first = run(live);
    EXPECT_EQ(records(first, "#").size(), 3u) << first;
    EXPECT_EQ(stats(first)->TotalRequests, 5);
    append(live, lines(1, {}));
    // The second load also has to find its caches again under this name, then adds the one new
    // line.
    EXPECT_EQ(stats(run(live))->TotalRequests, 6);
    EXPECT_TRUE(fs::exists(cacheOf(live)));
}

TEST_P(Aggregation, PrivateCacheDirectoryIsCreatedPrivate) {
    append(live_, lines(1, {}));
    run(live_);
    struct stat info {};
    // lstat does not follow links, so a symlink to a directory would fail the next check.
    ASSERT_EQ(lstat(cacheDir().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask includes the setuid, setgid and sticky bits, so the mode must be 0700 and nothing
    // more.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_TRUE(fs::exists(cacheOf(live_)));
    // Every entry must carry the cache prefix, which shows that no temporary file outlives the
    // run.
    for (const auto& entry : fs::directory_iterator(cacheDir()))
        EXPECT_TRUE(entry.path().filename().string().starts_with("v3-")) << "left behind: " << entry.path();
}

// Goes through four kinds of directory the script must refuse, while its figures stay right
// without a cache. Each is loaded twice, as the first load might write something that only the
// second would read.
TEST_P(Aggregation, UnsafeCacheDirectoryIsNotUsed) {
    append(live_, lines(4, {}));
    append(live_ + ".1", lines(2, {}));
    const std::string planted = cacheParent_ / "planted";
    fs::create_directories(planted);

    // A symlink to a directory someone else chose.
    fs::create_directory_symlink(planted, cacheDir());
    for (int i = 0; i < 2; ++i) EXPECT_EQ(stats(run(live_))->TotalRequests, 6);
    EXPECT_TRUE(fs::is_empty(planted)) << "wrote through the symlink";

    // A directory anyone may write to, where someone planted a symlink under the cache name
    // of the rotated file: the file it points to must stay as it was.
    fs::remove(cacheDir());
    fs::create_directory(cacheDir());
    // Set separately because the umask takes bits away from a newly created directory.
    fs::permissions(cacheDir(), fs::perms::all);
    const std::string canary = planted + "/canary";
    fixtures::write_file(canary, "alive\n");
    fs::create_symlink(canary, cacheOf(live_ + ".1"));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(stats(run(live_))->TotalRequests, 6);
    EXPECT_EQ(fixtures::read_file(canary), "alive\n");

    // Any mode but 0700 exactly, even one that only lets others read.
    fs::remove_all(cacheDir());
    fs::create_directory(cacheDir());
    // Mode 0750: nobody else can write, but the group can read.
    fs::permissions(cacheDir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(stats(run(live_))->TotalRequests, 6);
    EXPECT_TRUE(fs::is_empty(cacheDir())) << "used a directory others can read";

    // A real directory that belongs to another user.
    fs::remove_all(cacheDir());
    fs::create_directory(cacheDir());
    fs::permissions(cacheDir(), fs::perms::owner_all);
    // Giving a directory away normally takes root, so the test stops here without that right. Root
    // could still write into it, so finding it empty shows a refusal by the script and not a lack
    // of permission.
    ASSERT_EQ(chown(cacheDir().c_str(), 65534, 65534), 0);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(stats(run(live_))->TotalRequests, 6);
    EXPECT_TRUE(fs::is_empty(cacheDir())) << "used a directory owned by someone else";
}

// Turning punctuation into one common character would give all three files the same cache name,
// and the second load would then serve one file's figures for the others.
TEST_P(Aggregation, FilesWhoseNamesDifferOnlyInPunctuationHaveCachesOfTheirOwn) {
    append(live_, "");
    append(logs_ + "/access-a-b.log", lines(2, {.host = "dash.test"}));
    append(logs_ + "/access-a.b.log", lines(5, {.host = "dot.test"}));
    append(logs_ + "/access-a_b.log", lines(7, {.host = "underscore.test"}));
    const parser::CountMap expected{{"dash.test", 2}, {"dot.test", 5}, {"underscore.test", 7}};
    EXPECT_EQ(*stats(run(live_))->TopHosts, expected);
    EXPECT_EQ(*stats(run(live_))->TopHosts, expected) << "served from the caches";
    for (const auto* name : {"access-a-b.log", "access-a.b.log", "access-a_b.log"})
        EXPECT_TRUE(fs::exists(cacheOf(logs_ + "/" + name))) << name;
}

TEST_P(Aggregation, CachesOfEarlierFormatsAreNotRead) {
    const std::string rotated = live_ + ".1";
    append(live_, lines(3, {}));
    append(rotated, lines(4, {}));
    // What earlier versions left: their names, with figures that no longer match the files.
    fs::create_directories(cacheDir());
    // Without mode 0700 the directory itself would be refused, and the test would pass without the
    // old files ever being considered.
    fs::permissions(cacheDir(), fs::perms::owner_all);
    // Takes the path by value because it is rewritten in place.
    const auto oldName = [&](std::string path) {
        for (auto& c : path)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return cacheDir() + "/emberwick_" + path;
    };
    struct stat info {};
    ASSERT_EQ(stat(live_.c_str(), &info), 0);
    const std::string h = std::to_string(kHour);
    fixtures::write_file(oldName(live_) + ".cache", "TOTALS\n1000 1000 1\n");
    fixtures::write_file(oldName(live_) + ".marker", std::to_string(info.st_ino) + " 3\n");
    fixtures::write_file(oldName(rotated) + ".cache", "TOTALS\n2000 2000 1\n");
    // Differs from a current cache name in the version part only, so the version is what must keep
    // it from being read.
    fixtures::write_file(tests::cacheStem(cacheDir(), rotated, "v2") + ".cache", "H\t" + h + "\t500\t0\t0\n");
    fixtures::write_file(tests::cacheStem(cacheDir(), live_, "v2") + ".cache", "H\t" + h + "\t600\t0\t0\n");
    // 3 + 4 from the logs themselves; any old cache taken up would bring in hundreds more.
    EXPECT_EQ(stats(run(live_))->TotalRequests, 7);
}

// Runs every test once for each pair. Test names may hold only letters, digits and underscores,
// hence "dash_mawk".
INSTANTIATE_TEST_SUITE_P(Peers, Aggregation, ::testing::Values(Peer{"dash", "mawk"}, Peer{"bash", "gawk"}),
                         [](const auto& info) { return std::string(info.param.shell) + "_" + info.param.awk; });

// The remote shell starts in a scratch directory of the test instead of the user's home, so
// that relative paths, and a path that find could take for an action, stay inside it.
class RemoteWorkingDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        client_ = tests::connectTo(server_);
        ASSERT_TRUE(client_);
    }

    std::shared_ptr<parser::AggregatedHistory> load(const std::string& logPath) {
        // No cache parent can be passed on this way, so the cleanup is set up before the load and
        // acts when the function returns, on a failure too. It gets the path in its "./" form, the
        // one remote commands work with.
        const tests::RemovesLiveLogCache cleanUp(remotePath(logPath));
        auto history = client_->LoadAggregatedHistory(logPath, 2);
        EXPECT_TRUE(history) << logPath << ": " << history.error().one_line();
        return history ? *history : std::make_shared<parser::AggregatedHistory>();
    }

    // Must be declared before server_, whose forced command is built from this path.
    fixtures::TempDir start_{"remotestart"};
    fixtures::SshServer server_{
        {.force_command = "cd " + shellQuote(start_.path()) + " && eval \"$SSH_ORIGINAL_COMMAND\""}};
    std::shared_ptr<Client> client_;
};

// "-delete" is an action to find: taken as one, it would remove the files below the start
// directory. The canary and the log's unchanged content show that it was not.
TEST_F(RemoteWorkingDirectory, APathStartingWithADashIsAFileNotAnOption) {
    fs::create_directories(start_ / "-delete");
    fixtures::write_file(start_ / "-delete/x.log", lines(3, {}));
    fixtures::write_file(start_ / "canary", "alive\n");
    EXPECT_EQ(load("-delete/x.log")->ToStats()->TotalRequests, 3);
    EXPECT_EQ(fixtures::read_file(start_ / "canary"), "alive\n");
    EXPECT_EQ(fixtures::read_file(start_ / "-delete/x.log"), lines(3, {}));
}

TEST_F(RemoteWorkingDirectory, RelativePathsStartWhereTheRemoteShellStarts) {
    fs::create_directories(start_ / "logs");
    fixtures::write_file(start_ / "logs/access.log", lines(2, {.host = "logs.test"}));
    fixtures::write_file(start_ / "logs/access.log.1", lines(3, {.host = "logs.test"}));
    fixtures::write_file(start_ / "site.log", lines(4, {.host = "site.test"}));
    EXPECT_EQ(*load("logs/access.log")->ToStats()->TopHosts, (parser::CountMap{{"logs.test", 5}}));
    // remotePath makes "./logs/access.log" of this, so it resolves against the scratch directory
    // although the real home is elsewhere.
    EXPECT_EQ(*load("~/logs/access.log")->ToStats()->TopHosts, (parser::CountMap{{"logs.test", 5}}));
    // A bare file name has no directory part, so the search has to begin in the start directory
    // itself.
    EXPECT_EQ(*load("site.log")->ToStats()->TopHosts, (parser::CountMap{{"site.test", 4}}));
}

// A missing directory gives no output to read, and the caller learns of it from the parsing step.
TEST(LoadAggregatedHistory, NothingFoundIsTheReadersError) {
    fixtures::SshServer server;
    auto client = tests::connectTo(server);
    ASSERT_TRUE(client);
    auto history = client->LoadAggregatedHistory(server.server_dir() + "/no/such/dir/access.log", 8);
    // Stops here on an unexpected success, since asking it for an error would not be valid.
    ASSERT_FALSE(history);
    EXPECT_EQ(history.error().one_line(), "no aggregation output received from server");
}

}  // namespace
}  // namespace emberwick::sshclient
