// Measures the history load over loopback SSH against a private sshd, the server side pinned to
// four processors: a cold load (empty cache) and a warm one (cache of the cold one), of the
// previous release's script (bash, one file after the other) and of today's, in turns, on a
// 7-day set of rotated logs (plain and gzip) of about GIGABYTES uncompressed.
//
//   emberwick-history-bench [gigabytes] [rounds]

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/sshclient/access_line.hpp"
#include "emberwick/internal/parser/aggregated_history.hpp"
#include "emberwick/internal/parser/parse_aggregated_output.hpp"
#include "emberwick/internal/sshclient/aggregation_script.hpp"
#include "emberwick/internal/sshclient/client.hpp"
#include "emberwick/internal/sshclient/shell_quote.hpp"
#include "tests/support/process.hpp"
#include "tests/support/ssh_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace emberwick::sshclient;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Seven days up to now in eight files as a rotation leaves them: six compressed days, the
// previous day plain, the live log. Returns the number of lines.
long writeWeek(const std::string& dir, double gigabytes) {
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // caddyLine gives about 520 bytes, so 1.1 GB comes to 2,115,384 lines.
    const long total = static_cast<long>(gigabytes * 1e9 / 520);
    const double start = now - 7 * 86400;
    // Seconds between two lines, chosen so that they fill the week evenly: 604,800 / 2,115,384 is
    // about 0.29 s.
    const double step = 7 * 86400.0 / static_cast<double>(total);
    std::vector<std::thread> compressors;
    // Shared by the eight files: each continues with the line after the last one of the file
    // before, so no line is missing or written twice.
    long i = 0;
    for (int day = 0; day < 7 + 1; ++day) {
        const bool live = day == 7;
        // Each file covers an eighth of the week, 75,600 s or 21 hours, and the live log ends now.
        const double until = live ? now : start + (day + 1) * 86400.0 * 7 / 8;
        const std::string name = live       ? "access.log"
                                 : day == 6 ? "access.log.1"
                                            : fmt::format("access-2026-12-0{}T00-00-00.000.log", day + 1);
        const std::string path = dir + "/" + name;
        {
            // The inner block closes the stream, so the file is complete before gzip or touch
            // works on it.
            std::ofstream out(path, std::ios::binary);
            std::string chunk;
            for (; i < total && start + static_cast<double>(i) * step < until; ++i) {
                chunk += caddyLine(start + static_cast<double>(i) * step, i);
                // Collects about 1 MiB before writing, which keeps the number of writes low
                // without holding a whole file in memory.
                if (chunk.size() > (1 << 20)) {
                    out << chunk;
                    chunk.clear();
                }
            }
            out << chunk;
        }
        // Modification time in the form touch reads as seconds since the epoch. It matches the end
        // of the file's span; otherwise the files would all look as if written just now.
        const std::string stamp = "@" + std::to_string(static_cast<long>(until));
        if (day < 6) {
            // Captures copies, because path and stamp end with this turn of the loop while the
            // thread goes on. touch comes second, since the .gz file exists only after gzip has
            // run.
            compressors.emplace_back([path, stamp] {
                fixtures::run_ok({"gzip", "-1", path});
                fixtures::run_ok({"touch", "-d", stamp, path + ".gz"});
            });
        } else {
            fixtures::run_ok({"touch", "-d", stamp, path});
        }
    }
    // The set must be finished before anything is timed, or compression would compete with the
    // scripts for the processors.
    for (auto& t : compressors) t.join();
    return i;
}

// Fills the placeholders of the stored script with the values for this log and cache directory,
// giving text that timed can run like today's script.
std::string previousScript(const std::string& log, const std::string& cacheParent) {
    std::string text = fixtures::read_file(std::string(BENCH_SOURCE_DIR) + "/previous_history_script.sh");
    const LogLocation location = splitLogPath(log);
    std::string key = log;
    // Leaves letters, digits and underscores: /srv/a.log becomes _srv_a_log. That is why the key
    // goes in unquoted below, while the paths pass through shellQuote.
    for (char& c : key)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    const std::vector<std::pair<std::string, std::string>> values = {
        {"@@CACHEPARENT@@", shellQuote(cacheParent)}, {"@@LOG@@", shellQuote(log)},         {"@@KEY@@", key},
        {"@@DIR@@", shellQuote(location.dir)},        {"@@NAMETEST@@", nameTest(location)}, {"@@MAXAGE@@", "9"}};
    // Searches from the start again after each replacement until the name is gone, so a value must
    // not contain its own placeholder.
    for (const auto& [name, value] : values)
        for (std::size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
    return text;
}

struct Run {
    double seconds;
    std::string output;
};

// Runs the script on the server, pinned to processors 0 to 3, and measures from sending the
// command until RunCommand returns. The script is quoted as a whole so that it reaches the shell
// as the single argument of -c.
Run timed(Client& client, const std::string& shell, const std::string& script) {
    const auto start = Clock::now();
    auto run = client.RunCommand("exec taskset -c 0-3 " + shell + " -c " + shellQuote(script));
    const double seconds = secondsSince(start);
    // A failed run throws and ends the benchmark through the handler in main, so its time never
    // enters a median.
    if (!run.status) throw std::runtime_error(run.status.error().one_line());
    return {seconds, std::move(run.output)};
}

// Sorts its own copy, so the caller's order is kept. v must not be empty; with an even count it
// takes the upper of the two middle values, the third of four.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Requests counted by the previous format (the first field after each TOTALS) or today's.
long long previousRequests(const std::string& output) {
    long long sum = 0;
    // "TOTALS\n" is 7 characters long, so at + 7 is where the number starts; atoll stops at the
    // first character after it. The sum runs over all such blocks in the output.
    for (std::size_t at = 0; (at = output.find("TOTALS\n", at)) != std::string::npos; at += 7)
        sum += std::atoll(output.c_str() + at + 7);
    return sum;
}

long long requests(const std::string& output) {
    auto history = emberwick::parser::ParseAggregatedOutput(output);
    // Output that cannot be parsed shows up as -1 in the round's line instead of stopping the run.
    return history ? (*history)->ToStats()->TotalRequests : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const double gigabytes = argc > 1 ? std::atof(argv[1]) : 1.1;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    try {
        fixtures::SshServer server;
        // Both must be set before Connect: HOME points to the test server's home, and without
        // SSH_AUTH_SOCK no keys from a running agent come into play.
        setenv("HOME", server.home().c_str(), 1);
        unsetenv("SSH_AUTH_SOCK");
        auto connected = Connect(server.target(), server.port(), "");
        if (!connected) throw std::runtime_error(connected.error().one_line());
        Client& client = **connected;
        const std::string dir = server.server_dir() + "/logs";
        fs::create_directories(dir);
        const long lines = writeWeek(dir, gigabytes);
        std::uintmax_t stored = 0;
        for (const auto& entry : fs::directory_iterator(dir)) stored += entry.file_size();
        fmt::print("set: {} lines, {:.2f} GB uncompressed, {:.2f} GB on disk in 8 files (6 gzip)\n", lines,
                   static_cast<double>(lines) * 520 / 1e9, static_cast<double>(stored) / 1e9);
        const std::string log = dir + "/access.log";
        std::vector<double> oldCold, newCold, oldWarm, newWarm, ratios;
        for (int round = 0; round < rounds; ++round) {
            // New directories in each round make the first run of either script a cold one. The
            // order matters: c needs the cache b has filled, and d the one a has filled.
            const fixtures::TempDir oldCache("oldcache"), newCache("newcache");
            const Run a = timed(client, "bash", previousScript(log, oldCache.path()));
            const Run b = timed(client, "bash", aggregationScript(log, 8, newCache.path()));
            const Run c = timed(client, "bash", aggregationScript(log, 8, newCache.path()));
            const Run d = timed(client, "bash", previousScript(log, oldCache.path()));
            fmt::print(
                "round {}: previous cold {:.2f} s ({} requests), today cold {:.2f} s ({} requests), "
                "today warm {:.3f} s, previous warm {:.3f} s\n",
                round + 1, a.seconds, previousRequests(a.output), b.seconds, requests(b.output), c.seconds, d.seconds);
            oldCold.push_back(a.seconds);
            newCold.push_back(b.seconds);
            newWarm.push_back(c.seconds);
            oldWarm.push_back(d.seconds);
            // Compares the two cold runs of the same round, which ran one after the other under
            // similar conditions: 12 s against 3 s gives 4.
            ratios.push_back(a.seconds / b.seconds);
        }
        fmt::print(
            "median: previous cold {:.2f} s, today cold {:.2f} s, cold ratio {:.2f}x "
            "(pairs {:.2f}x-{:.2f}x); warm today {:.3f} s, previous {:.3f} s\n",
            median(oldCold), median(newCold), median(ratios), *std::min_element(ratios.begin(), ratios.end()),
            *std::max_element(ratios.begin(), ratios.end()), median(newWarm), median(oldWarm));
        client.Close();
    } catch (const std::exception& e) {
        fmt::print(stderr, "emberwick-history-bench: {}\n", e.what());
        return 1;
    }
    return 0;
}
