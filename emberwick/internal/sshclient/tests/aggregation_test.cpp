// The aggregation script run for real over SSH by bash, once with mawk and once with gawk as
// the server's awk: which files it reads, its cache, and the limits of its awk program.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "emberwick/internal/parser/aggregated_history.hpp"
#include "emberwick/internal/sshclient/aggregation_script.hpp"
#include "emberwick/internal/sshclient/client.hpp"
#include "emberwick/internal/sshclient/shell_quote.hpp"
#include "emberwick/internal/sshclient/tests/client_env.hpp"
#include "emberwick/internal/sshclient/tests/live_log_cache.hpp"
#include "tests/support/caddy_server.hpp"
#include "tests/support/process.hpp"
#include "tests/support/ssh_server.hpp"

namespace emberwick::sshclient {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kHour = 1715000400;  // a bucket start (a multiple of 3600)

struct Request {
    double ts = kHour + 10;
    int status = 200;
    std::int64_t size = 100;
    std::string host = "live.test";
    std::string ip = "10.0.0.1";
    std::string uri = "/";
    std::string method = "GET";
    double duration = 0.25;
};

// A line as Caddy writes it, with the request object, headers and extra keys.
std::string caddyLine(const Request& r) {
    std::ostringstream out;
    out.precision(17);
    out << R"({"level":"info","ts":)" << r.ts << R"(,"logger":"http.log.access.log0","msg":"handled request",)"
        << R"("request":{"remote_ip":")" << r.ip << R"(","remote_port":"41234","proto":"HTTP/1.1","method":")"
        << r.method << R"(","host":")" << r.host << R"(","uri":")" << r.uri
        << R"(","headers":{"User-Agent":["curl/7.88.1"],"Accept":["*/*"]}},"bytes_read":0,"user_id":"","duration":)"
        << r.duration << R"(,"size":)" << r.size << R"(,"status":)" << r.status
        << R"(,"resp_headers":{"Server":["Caddy"],"Content-Type":["text/plain"]}})"
        << "\n";
    return out.str();
}

std::string lines(int count, Request r) {
    std::string out;
    for (int i = 0; i < count; ++i) out += caddyLine(r);
    return out;
}

std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The TOTALS line of every block, in output order.
std::vector<std::string> blockTotals(const std::string& output) {
    std::vector<std::string> totals;
    const auto all = textLines(output);
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        if (all[i] == "TOTALS") totals.push_back(all[i + 1]);
    }
    return totals;
}

std::vector<std::string> section(const std::string& output, const std::string& name) {
    std::vector<std::string> rows;
    bool inside = false;
    for (const auto& line : textLines(output)) {
        if (line == "BUCKETS" || line == "HOSTS" || line == "IPS" || line == "ERRORS" || line == "TOTALS") {
            inside = line == name;
        } else if (inside) {
            rows.push_back(line);
        }
    }
    return rows;
}

class Aggregation : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        client_ = tests::connectTo(server_);
        ASSERT_TRUE(client_);
        // The server's awk is whichever comes first on PATH; the wrapper also proves it ran.
        fs::create_directories(bin_.path());
        const std::string awk = "/usr/bin/" + GetParam();
        fixtures::write_file(
            bin_ / "awk", "#!/bin/sh\necho used >> " + shellQuote(bin_ / "awk-used") + "\nexec " + awk + " \"$@\"\n");
        fs::permissions(bin_ / "awk", fs::perms::owner_all);
        fs::create_directories(logs_);
    }

    void TearDown() override {
        if (ran_) {
            EXPECT_TRUE(fs::exists(bin_ / "awk-used")) << GetParam() << " was never run";
        }
    }

    // Runs the script as emberwick builds it, with this test's awk and cache parent.
    std::string run(const std::string& logPath, std::int64_t days = 2) {
        ran_ = true;
        auto result = client_->RunCommand("PATH=" + shellQuote(bin_.path()) + ":$PATH\n" +
                                          aggregationScript(logPath, days, cacheParent_.path()));
        EXPECT_TRUE(result.status) << result.status.error().one_line();
        return result.output;
    }

    std::shared_ptr<parser::AggregatedHistory> parse(const std::string& output) {
        auto history = parser::ParseAggregatedOutput(output);
        EXPECT_TRUE(history) << history.error().one_line() << "\n" << output;
        return history ? *history : std::make_shared<parser::AggregatedHistory>();
    }

    std::string cacheDir() const { return cacheParent_ / ("emberwick-" + std::to_string(geteuid())); }

    void append(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::app | std::ios::binary);
        out << text;
    }

    fixtures::SshServer server_;
    std::shared_ptr<Client> client_;
    fixtures::TempDir bin_{"awkbin"};
    fixtures::TempDir cacheParent_{"cacheparent"};
    std::string logs_ = server_.server_dir() + "/var/log/caddy";
    bool ran_ = false;
};

TEST_P(Aggregation, ReadsTheLogAndItsRecentRotationsOnly) {
    const std::string live = logs_ + "/access.log";
    append(live, lines(3, {.host = "live.test"}) + "not json at all\n" +
                     caddyLine({.ts = kHour + 20.75, .status = 404, .uri = "/missing"}));
    append(logs_ + "/access.log.1", lines(2, {.host = "one.test"}));
    fixtures::write_file(logs_ + "/rotated.json", lines(4, {.ts = kHour - 3600, .host = "gz.test"}));
    fixtures::run_ok({"sh", "-c",
                      "gzip -c " + shellQuote(logs_ + "/rotated.json") + " > " +
                          shellQuote(logs_ + "/access-2024-05-01T10-00-00.000.log.gz")});
    fs::remove(logs_ + "/rotated.json");
    append(logs_ + "/error.log", lines(5, {.host = "error.test"}));
    append(logs_ + "/access.log.9", lines(6, {.host = "old.test"}));
    fixtures::run_ok({"touch", "-d", "10 days ago", logs_ + "/access.log.9"});
    fs::create_directories(logs_ + "/sub");
    append(logs_ + "/sub/access.log.2", lines(1, {.host = "sub.test"}));

    const auto output = run(live);
    EXPECT_EQ(blockTotals(output).size(), 4u) << output;
    const auto history = parse(output);
    EXPECT_EQ(history->TotalReqs, 4 + 2 + 4 + 1);
    EXPECT_EQ(*history->TopHosts,
              (parser::CountMap{{"live.test", 4}, {"one.test", 2}, {"gz.test", 4}, {"sub.test", 1}}));
    ASSERT_EQ(history->Buckets.size(), 2u);
    EXPECT_EQ(history->Buckets[0].Time.time_since_epoch().count(), kHour - 3600);
    EXPECT_EQ(history->Buckets[1].Requests, 7);
    EXPECT_EQ(history->Buckets[1].Status2xx, 6);
    EXPECT_EQ(history->Buckets[1].Status4xx, 1);
    ASSERT_EQ(history->Errors.size(), 1u);
    EXPECT_EQ(history->Errors[0].Time.time_since_epoch().count(), kHour + 20);
    EXPECT_EQ(history->Errors[0].URI, "/missing");
    EXPECT_NE(output.find(std::to_string(kHour + 20) + "\t404\tGET\t/missing\tlive.test\t10.0.0.1"), std::string::npos);
    EXPECT_DOUBLE_EQ(history->DurSumSecs, 11 * 0.25);
}

TEST_P(Aggregation, LiveLogCacheIsReusedAndExtended) {
    const std::string live = logs_ + "/access.log";
    append(live, lines(20, {}));
    EXPECT_EQ(blockTotals(run(live)), (std::vector<std::string>{"20 2000 5"}));
    const std::string marker = tests::cacheStem(cacheDir(), live) + ".marker";
    struct stat info {};
    ASSERT_EQ(stat(live.c_str(), &info), 0);
    EXPECT_EQ(fixtures::read_file(marker), std::to_string(info.st_ino) + " 20\n");

    append(live, lines(10, {.size = 1}));
    EXPECT_EQ(blockTotals(run(live)), (std::vector<std::string>{"20 2000 5", "10 10 2.5"}));
    append(live, lines(5, {.size = 1}));
    EXPECT_EQ(blockTotals(run(live)), (std::vector<std::string>{"20 2000 5", "15 15 3.75"}));
    EXPECT_EQ(parse(run(live))->TotalReqs, 35);
}

TEST_P(Aggregation, RotationOrTruncationRebuildsTheLiveCache) {
    const std::string live = logs_ + "/access.log";
    append(live, lines(20, {}));
    run(live);
    // A new file moved into place always has a new inode.
    fixtures::write_file(live + ".new", lines(25, {.size = 2}));
    fs::rename(live + ".new", live);
    EXPECT_EQ(blockTotals(run(live)), (std::vector<std::string>{"25 50 6.25"}));

    fixtures::write_file(live, lines(3, {.size = 5}));  // same inode, fewer lines
    EXPECT_EQ(blockTotals(run(live)), (std::vector<std::string>{"3 15 0.75"}));
    EXPECT_EQ(blockTotals(run(live)), (std::vector<std::string>{"3 15 0.75"}));
}

TEST_P(Aggregation, RotatedFileIsReadAgainOnlyWhenNewerThanItsCache) {
    const std::string live = logs_ + "/access.log";
    const std::string gz = logs_ + "/access.log.2.gz";
    append(live, "");
    const auto writeGz = [&](int count) {
        fixtures::run_ok({"sh", "-c", "gzip -c > " + shellQuote(gz)},
                         {.stdin_data = lines(count, {.host = "gz.test"})});
    };
    writeGz(4);
    EXPECT_EQ(parse(run(live))->TotalReqs, 4);
    const std::string cache = tests::cacheStem(cacheDir(), gz) + ".cache";
    ASSERT_TRUE(fs::exists(cache));
    // Served from the cache: the file's content no longer matters while it is not newer.
    fixtures::write_file(cache, fixtures::read_file(cache) + "HOSTS\n1 from.cache\n");
    fixtures::run_ok({"touch", "-d", "1 hour ago", gz});
    EXPECT_EQ(parse(run(live))->TopHosts->count("from.cache"), 1u);

    writeGz(7);
    fixtures::run_ok({"touch", "-d", "1 minute", gz});
    const auto history = parse(run(live));
    EXPECT_EQ(history->TotalReqs, 7);
    EXPECT_EQ(history->TopHosts->count("from.cache"), 0u);
}

TEST_P(Aggregation, ErrorAndAddressListsAreBounded) {
    const std::string live = logs_ + "/access.log";
    std::string text;
    for (int i = 0; i < 150; ++i)
        text +=
            caddyLine({.ts = static_cast<double>(kHour + i), .status = 500 + i % 4, .uri = "/e" + std::to_string(i)});
    // Address n is seen n times, so the 50 busiest are 11 … 60, in that order from the top.
    for (int n = 1; n <= 60; ++n) text += lines(n, {.ip = "192.0.2." + std::to_string(n)});
    append(live, text);

    const auto output = run(live);
    const auto errors = section(output, "ERRORS");
    ASSERT_EQ(errors.size(), 100u);
    EXPECT_EQ(errors.front().substr(0, errors.front().find('\t')), std::to_string(kHour + 50));
    EXPECT_NE(errors.front().find("\t/e50\t"), std::string::npos);
    EXPECT_NE(errors.back().find("\t/e149\t"), std::string::npos);
    const auto ips = section(output, "IPS");
    ASSERT_EQ(ips.size(), 50u);
    EXPECT_EQ(ips.front(), "150 10.0.0.1");
    EXPECT_EQ(ips[1], "60 192.0.2.60");
    EXPECT_EQ(ips.back(), "12 192.0.2.12");
    EXPECT_EQ(parse(output)->Errors.size(), 100u);
}

TEST_P(Aggregation, StatusBelow200CountsInNoClassAndLargeNumbersStayWhole) {
    const std::string live = logs_ + "/access.log";
    append(live, caddyLine({.status = 101, .size = 7}) + caddyLine({.status = 302, .size = 5000000000}) +
                     caddyLine({.status = 204}));
    const auto output = run(live);
    EXPECT_EQ(section(output, "BUCKETS"), std::vector<std::string>{std::to_string(kHour) + " 3 5000000107 1 1 0 0"});
    EXPECT_EQ(section(output, "TOTALS"), std::vector<std::string>{"3 5000000107 0.75"});
}

TEST_P(Aggregation, LinesWithoutTimeOrMessageAreNotCounted) {
    const std::string live = logs_ + "/access.log";
    std::string noTs = caddyLine({});
    noTs.replace(noTs.find("\"ts\":"), 5, "\"tz\":");
    std::string otherMessage = caddyLine({});
    otherMessage.replace(otherMessage.find("handled request"), 15, "handled requesx");
    append(live, noTs + otherMessage + caddyLine({.host = "counted.test"}) + "\n" + "{}\n");
    const auto history = parse(run(live));
    EXPECT_EQ(history->TotalReqs, 1);
    EXPECT_EQ(*history->TopHosts, (parser::CountMap{{"counted.test", 1}}));
}

TEST_P(Aggregation, LogPathWithBlanksQuotesAndDollarSigns) {
    const std::string dir = server_.server_dir() + "/it's $HOME";
    fs::create_directories(dir);
    const std::string live = dir + "/my \"access\" $(id).log";
    append(live, lines(2, {}));
    append(live + ".1", lines(3, {.host = "one.test"}));
    append(dir + "/my \"access\" $(id)-2024.log.gz", "");  // empty: read, gives an empty block
    append(dir + "/other.log", lines(9, {}));
    const auto first = run(live);
    EXPECT_EQ(blockTotals(first).size(), 3u) << first;
    EXPECT_EQ(parse(first)->TotalReqs, 5);
    append(live, lines(1, {}));
    EXPECT_EQ(blockTotals(run(live)).size(), 4u) << "the live log's cache was not reused";
    EXPECT_EQ(parse(run(live))->TotalReqs, 6);
}

TEST_P(Aggregation, PrivateCacheDirectoryIsCreatedPrivate) {
    const std::string live = logs_ + "/access.log";
    append(live, lines(1, {}));
    run(live);
    struct stat info {};
    ASSERT_EQ(lstat(cacheDir().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_TRUE(fs::exists(tests::cacheStem(cacheDir(), live) + ".cache"));
}

TEST_P(Aggregation, UnsafeCacheDirectoryIsNotUsed) {
    const std::string live = logs_ + "/access.log";
    append(live, lines(4, {}));
    append(live + ".1", lines(2, {}));
    const std::string planted = cacheParent_ / "planted";
    fs::create_directories(planted);

    // A symlink to a directory someone else chose.
    fs::create_directory_symlink(planted, cacheDir());
    for (int i = 0; i < 2; ++i) EXPECT_EQ(parse(run(live))->TotalReqs, 6);
    EXPECT_TRUE(fs::is_empty(planted)) << "wrote through the symlink";

    // A directory anyone may write to, where someone planted a symlink under the cache name
    // of the rotated file: the file it points to must stay as it was.
    fs::remove(cacheDir());
    fs::create_directory(cacheDir());
    fs::permissions(cacheDir(), fs::perms::all);
    const std::string canary = planted + "/canary";
    fixtures::write_file(canary, "alive\n");
    fs::create_symlink(canary, tests::cacheStem(cacheDir(), live + ".1") + ".cache");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(parse(run(live))->TotalReqs, 6);
    EXPECT_EQ(fixtures::read_file(canary), "alive\n");

    // Any mode but 0700 exactly, even one that only lets others read.
    fs::remove_all(cacheDir());
    fs::create_directory(cacheDir());
    fs::permissions(cacheDir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(parse(run(live))->TotalReqs, 6);
    EXPECT_TRUE(fs::is_empty(cacheDir())) << "used a directory others can read";

    // A real directory that belongs to another user.
    fs::remove_all(cacheDir());
    fs::create_directory(cacheDir());
    fs::permissions(cacheDir(), fs::perms::owner_all);
    ASSERT_EQ(chown(cacheDir().c_str(), 65534, 65534), 0);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(parse(run(live))->TotalReqs, 6);
    EXPECT_TRUE(fs::is_empty(cacheDir())) << "used a directory owned by someone else";
}

TEST_P(Aggregation, FilesWhoseNamesDifferOnlyInPunctuationHaveCachesOfTheirOwn) {
    const std::string live = logs_ + "/access.log";
    append(live, "");
    append(logs_ + "/access-a-b.log", lines(2, {.host = "dash.test"}));
    append(logs_ + "/access-a.b.log", lines(5, {.host = "dot.test"}));
    append(logs_ + "/access-a_b.log", lines(7, {.host = "underscore.test"}));
    const parser::CountMap expected{{"dash.test", 2}, {"dot.test", 5}, {"underscore.test", 7}};
    EXPECT_EQ(*parse(run(live))->TopHosts, expected);
    EXPECT_EQ(*parse(run(live))->TopHosts, expected) << "served from the caches";
    for (const auto* name : {"access-a-b.log", "access-a.b.log", "access-a_b.log"})
        EXPECT_TRUE(fs::exists(tests::cacheStem(cacheDir(), logs_ + "/" + name) + ".cache")) << name;
}

TEST_P(Aggregation, CachesOfTheEarlierFormatAreNotRead) {
    const std::string live = logs_ + "/access.log";
    const std::string rotated = live + ".1";
    append(live, lines(3, {}));
    append(rotated, lines(4, {}));
    // What an earlier version left: its names, with figures that no longer match the files.
    fs::create_directories(cacheDir());
    fs::permissions(cacheDir(), fs::perms::owner_all);
    const auto oldName = [&](std::string path) {
        for (auto& c : path)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return cacheDir() + "/emberwick_" + path;
    };
    struct stat info {};
    ASSERT_EQ(stat(live.c_str(), &info), 0);
    fixtures::write_file(oldName(live) + ".cache", "TOTALS\n1000 1000 1\n");
    fixtures::write_file(oldName(live) + ".marker", std::to_string(info.st_ino) + " 3\n");
    fixtures::write_file(oldName(rotated) + ".cache", "TOTALS\n2000 2000 1\n");
    EXPECT_EQ(parse(run(live))->TotalReqs, 7);
}

INSTANTIATE_TEST_SUITE_P(Awk, Aggregation, ::testing::Values("mawk", "gawk"),
                         [](const auto& info) { return info.param; });

TEST(LoadAggregatedHistory, SummarisesARealCaddyLog) {
    fixtures::SshServer server;
    fixtures::CaddyServer caddy;
    const tests::RemovesLiveLogCache cleanUp(caddy.log_path());
    for (const auto& [host, path] : std::vector<std::pair<std::string, std::string>>{{"alpha.test", "/"},
                                                                                     {"alpha.test", "/missing"},
                                                                                     {"beta.test", "/static.txt"},
                                                                                     {"gamma.test", "/boom"},
                                                                                     {"beta.test", "/old"}}) {
        caddy.get(host, path);
    }
    ASSERT_TRUE(caddy.wait_for_lines(5));
    auto client = tests::connectTo(server);
    ASSERT_TRUE(client);
    auto history = client->LoadAggregatedHistory(caddy.log_path(), 2);
    ASSERT_TRUE(history) << history.error().one_line();
    EXPECT_EQ((*history)->TotalReqs, 5);
    EXPECT_EQ(*(*history)->TopHosts, (parser::CountMap{{"alpha.test", 2}, {"beta.test", 2}, {"gamma.test", 1}}));
    EXPECT_EQ(*(*history)->TopIPs, (parser::CountMap{{"127.0.0.1", 5}}));
    ASSERT_EQ((*history)->Errors.size(), 2u);
    EXPECT_GE((*history)->TotalBytes, 1000);
    std::int64_t classes = 0;
    for (const auto& b : (*history)->Buckets) classes += b.Status2xx + b.Status3xx + b.Status4xx + b.Status5xx;
    EXPECT_EQ(classes, 5);
}

// The remote shell starts in a scratch directory of the test instead of the user's home, so
// that relative paths, and a path that find could take for an action, stay inside it.
class RemoteWorkingDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        client_ = tests::connectTo(server_);
        ASSERT_TRUE(client_);
    }

    std::shared_ptr<parser::AggregatedHistory> load(const std::string& logPath) {
        const tests::RemovesLiveLogCache cleanUp(remotePath(logPath));
        auto history = client_->LoadAggregatedHistory(logPath, 2);
        EXPECT_TRUE(history) << logPath << ": " << history.error().one_line();
        return history ? *history : std::make_shared<parser::AggregatedHistory>();
    }

    fixtures::TempDir start_{"remotestart"};
    fixtures::SshServer server_{
        {.force_command = "cd " + shellQuote(start_.path()) + " && eval \"$SSH_ORIGINAL_COMMAND\""}};
    std::shared_ptr<Client> client_;
};

TEST_F(RemoteWorkingDirectory, APathStartingWithADashIsAFileNotAnOption) {
    fs::create_directories(start_ / "-delete");
    fixtures::write_file(start_ / "-delete/x.log", lines(3, {}));
    fixtures::write_file(start_ / "canary", "alive\n");
    EXPECT_EQ(load("-delete/x.log")->TotalReqs, 3);
    EXPECT_EQ(fixtures::read_file(start_ / "canary"), "alive\n");
    EXPECT_EQ(fixtures::read_file(start_ / "-delete/x.log"), lines(3, {}));
}

TEST_F(RemoteWorkingDirectory, RelativePathsStartWhereTheRemoteShellStarts) {
    fs::create_directories(start_ / "logs");
    fixtures::write_file(start_ / "logs/access.log", lines(2, {.host = "logs.test"}));
    fixtures::write_file(start_ / "logs/access.log.1", lines(3, {.host = "logs.test"}));
    fixtures::write_file(start_ / "site.log", lines(4, {.host = "site.test"}));
    EXPECT_EQ(*load("logs/access.log")->TopHosts, (parser::CountMap{{"logs.test", 5}}));
    EXPECT_EQ(*load("~/logs/access.log")->TopHosts, (parser::CountMap{{"logs.test", 5}}));
    EXPECT_EQ(*load("site.log")->TopHosts, (parser::CountMap{{"site.test", 4}}));
}

TEST(LoadAggregatedHistory, NothingFoundIsTheReadersError) {
    fixtures::SshServer server;
    auto client = tests::connectTo(server);
    ASSERT_TRUE(client);
    auto history = client->LoadAggregatedHistory(server.server_dir() + "/no/such/dir/access.log", 8);
    ASSERT_FALSE(history);
    EXPECT_EQ(history.error().one_line(), "no aggregation output received from server");
}

}  // namespace
}  // namespace emberwick::sshclient
