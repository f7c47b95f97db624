// Measures, over loopback SSH against a private sshd, the log stream's throughput with a fast
// consumer (the history load has emberwick-history-bench).
//
//   emberwick-ssh-bench [stream-lines]

#include <fmt/core.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/sshclient/access_line.hpp"
#include "emberwick/internal/sshclient/client.hpp"
#include "emberwick/internal/sshclient/shell_quote.hpp"
#include "tests/support/ssh_server.hpp"

namespace {

using namespace emberwick::sshclient;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Appends count lines to the file. Numbering restarts at 0 on each call, and a count of 0 writes
// no line but still creates the file, which gives the stream an empty log to open.
void writeLog(const std::string& path, long count) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    std::string chunk;
    for (long i = 0; i < count; ++i) {
        chunk += caddyLine(1715000000 + static_cast<double>(i / 50), i);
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
    // Prepared ahead of time so that generating the lines stays out of the timed part.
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
        // Another line goes in on each pass because one written before tail is ready may not be
        // delivered.
        writeLog(log, 1);
        following = !takeLines(std::chrono::milliseconds(50)).empty();
    }
    // More than one probe may be on its way; let the late ones arrive and drop them, or they would
    // count as received.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    takeLines(std::chrono::milliseconds(0));

    const auto start = Clock::now();
    // Runs on its own thread because system() blocks until cat ends, while this thread must keep
    // emptying the bounded queue.
    std::thread writer([&] { std::system(("cat " + shellQuote(input) + " >> " + shellQuote(log)).c_str()); });
    long received = 0;
    // The short patience brings control back here when nothing arrives, so the 300 s limit can end
    // a stalled run.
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

}  // namespace

int main(int argc, char** argv) {
    // atol gives 0 for text that is not a number, and 0 or less skips the measurement below.
    const long streamLines = argc > 1 ? std::atol(argv[1]) : 500000;
    try {
        fixtures::SshServer server;
        // Must come before Connect, so that the client sees the fixture's home and no agent of the
        // user.
        setenv("HOME", server.home().c_str(), 1);
        unsetenv("SSH_AUTH_SOCK");
        auto client = Connect(server.target(), server.port(), "");
        if (!client) throw std::runtime_error(client.error().one_line());
        if (streamLines > 0) measureStream(**client, server.server_dir(), streamLines);
        (*client)->Close();
    } catch (const std::exception& e) {
        fmt::print(stderr, "emberwick-ssh-bench: {}\n", e.what());
        return 1;
    }
    return 0;
}
