// Measures, over loopback SSH against a private sshd: the log stream's throughput with a fast
// consumer, and the history load of a 1,000,000-line log with a cold and a warm cache.
//
//   emberwick-ssh-bench [stream-lines] [history-lines]

#include <fmt/core.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "emberwick/internal/sshclient/aggregation_script.hpp"
#include "emberwick/internal/sshclient/client.hpp"
#include "emberwick/internal/sshclient/shell_quote.hpp"
#include "emberwick/internal/sshclient/tests/live_log_cache.hpp"
#include "tests/support/ssh_server.hpp"

namespace {

using namespace emberwick::sshclient;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A Caddy access-log line of about 500 bytes; the fields vary with i.
std::string caddyLine(long i) {
    const long ts = 1715000000 + i / 50;
    return fmt::format(
        R"({{"level":"info","ts":{}.{:06d},"logger":"http.log.access.log0","msg":"handled request",)"
        R"("request":{{"remote_ip":"10.{}.{}.{}","remote_port":"{}","client_ip":"10.{}.{}.{}","proto":"HTTP/2.0",)"
        R"("method":"GET","host":"site{}.example.com","uri":"/articles/{}?page={}","headers":{{"User-Agent":)"
        R"(["Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0"],"Accept":["*/*"]}}}},)"
        R"("bytes_read":0,"user_id":"","duration":0.00{},"size":{},"status":{},"resp_headers":)"
        R"({{"Server":["Caddy"],"Content-Type":["text/html; charset=utf-8"]}}}})",
        ts, i % 1000000, i % 7, i % 13, i % 251, 40000 + i % 20000, i % 7, i % 13, i % 251, i % 5, i % 997, i % 9,
        1 + i % 9, 500 + i % 40000, i % 17 == 0 ? 404 : (i % 101 == 0 ? 502 : 200));
}

void writeLog(const std::string& path, long count) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    std::string chunk;
    for (long i = 0; i < count; ++i) {
        chunk += caddyLine(i);
        chunk += '\n';
        if (chunk.size() > (1 << 20)) {
            out << chunk;
            chunk.clear();
        }
    }
    out << chunk;
}

void measureStream(Client& client, const std::string& dir, long count) {
    const std::string log = dir + "/stream.log";
    const std::string input = dir + "/stream.input";
    writeLog(log, 0);
    writeLog(input, count);
    const auto bytes = std::filesystem::file_size(input);

    // The dashboard's own queue size.
    constexpr std::size_t kQueueCapacity = 8192;
    auto lines = std::make_shared<support::BoundedQueue<std::string>>(kQueueCapacity);
    std::stop_source stop;
    const auto takeLines = [&](std::chrono::milliseconds patience) {
        return lines->pop_many(10000, std::chrono::steady_clock::now() + patience, {});
    };
    auto started = client.StreamLines(log, lines, std::make_shared<StreamStatus>(), stop.get_token());
    if (!started) throw std::runtime_error(started.error().one_line());
    // Wait until tail follows: probe lines until one arrives.
    for (bool following = false; !following;) {
        writeLog(log, 1);
        following = !takeLines(std::chrono::milliseconds(50)).empty();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    takeLines(std::chrono::milliseconds(0));

    const auto start = Clock::now();
    std::thread writer([&] { std::system(("cat " + shellQuote(input) + " >> " + shellQuote(log)).c_str()); });
    long received = 0;
    while (received < count && secondsSince(start) <= 300) {
        received += static_cast<long>(takeLines(std::chrono::milliseconds(100)).size());
    }
    stop.request_stop();
    const double seconds = secondsSince(start);
    writer.join();
    fmt::print("stream: {} lines ({:.1f} MB, {:.0f} bytes/line) in {:.3f} s: {:.0f} lines/s, {:.1f} MB/s\n", received,
               static_cast<double>(bytes) / 1e6, static_cast<double>(bytes) / static_cast<double>(count), seconds,
               static_cast<double>(received) / seconds, static_cast<double>(bytes) / 1e6 / seconds);
}

void measureHistory(Client& client, const std::string& dir, long count) {
    const std::string logDir = dir + "/history";
    std::filesystem::create_directories(logDir);
    const std::string log = logDir + "/access.log";
    writeLog(log, count);
    fmt::print("history: log of {} lines, {:.1f} MB\n", count,
               static_cast<double>(std::filesystem::file_size(log)) / 1e6);

    // emberwick's own call: the server's default awk, the cache in /tmp/emberwick-UID (removed
    // at the end).
    const emberwick::sshclient::tests::RemovesLiveLogCache defaultCache(log);
    for (const char* phase : {"cold", "warm"}) {
        const auto start = Clock::now();
        auto history = client.LoadAggregatedHistory(log, 2);
        const double seconds = secondsSince(start);
        if (!history) throw std::runtime_error(history.error().one_line());
        fmt::print("history (server awk, {} cache): {:.3f} s, {} requests\n", phase, seconds,
                   (*history)->ToStats()->TotalRequests);
    }
    // The same script with each awk first on PATH, and a cache of its own.
    for (const std::string awk : {"mawk", "gawk"}) {
        const std::string bin = dir + "/bin-" + awk;
        const std::string cacheParent = dir + "/cache-" + awk;
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(cacheParent);
        std::filesystem::create_symlink("/usr/bin/" + awk, bin + "/awk");
        for (const char* phase : {"cold", "warm"}) {
            const auto start = Clock::now();
            auto run =
                client.RunCommand("PATH=" + shellQuote(bin) + ":$PATH\n" + aggregationScript(log, 2, cacheParent));
            const double seconds = secondsSince(start);
            if (!run.status) throw std::runtime_error(run.status.error().one_line());
            fmt::print("history ({}, {} cache): {:.3f} s, {} bytes of output\n", awk, phase, seconds,
                       run.output.size());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const long streamLines = argc > 1 ? std::atol(argv[1]) : 500000;
    const long historyLines = argc > 2 ? std::atol(argv[2]) : 1000000;
    try {
        fixtures::SshServer server;
        setenv("HOME", server.home().c_str(), 1);
        unsetenv("SSH_AUTH_SOCK");
        auto client = Connect(server.target(), server.port(), "");
        if (!client) throw std::runtime_error(client.error().one_line());
        if (streamLines > 0) measureStream(**client, server.server_dir(), streamLines);
        if (historyLines > 0) measureHistory(**client, server.server_dir(), historyLines);
        (*client)->Close();
    } catch (const std::exception& e) {
        fmt::print(stderr, "emberwick-ssh-bench: {}\n", e.what());
        return 1;
    }
    return 0;
}
