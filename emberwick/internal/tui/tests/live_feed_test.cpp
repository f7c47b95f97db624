// The line feed against a real follow over SSH: the done signal, early or late, ends the
// remote follow, and a patient drain waits for the next burst.

#include "emberwick/internal/tui/live_feed.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "emberwick/internal/sshclient/client.hpp"
#include "tests/support/ssh_server.hpp"

namespace emberwick::tui {
namespace {

using namespace std::chrono_literals;

// The members are built top to bottom, so `log` can take its path from the server that is already
// up, and they are destroyed in reverse, the client before the server.
class LiveFeedOverSsh : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("HOME", server.home().c_str(), 1);
        unsetenv("SSH_AUTH_SOCK");
        auto connected = sshclient::Connect(server.target(), server.port(), "");
        ASSERT_TRUE(connected) << connected.error().one_line();
        client = *connected;
        // The file has to exist before a test follows it; it starts empty, so a line read later
        // was appended by the test.
        fixtures::write_file(log, "");
    }
    void TearDown() override {
        if (client) client->Close();
    }

    // A non-void function cannot use ASSERT_TRUE, so a failed follow is recorded with EXPECT_TRUE
    // and the test runs on.
    std::shared_ptr<sshclient::LineStream> follow() {
        auto stream = client->StreamLines(log);
        EXPECT_TRUE(stream) << stream.error().one_line();
        return std::move(*stream);
    }
    void appendLine(const std::string& line) { std::ofstream(log, std::ios::app) << line << "\n"; }

    fixtures::SshServer server;
    std::string log = server.server_dir() + "/feed.log";
    std::shared_ptr<sshclient::Client> client;
};

TEST_F(LiveFeedOverSsh, DoneBeforeTheFollowStartedStopsItOnAttach) {
    std::stop_source done;
    LiveFeed feed(done.get_token());
    EXPECT_TRUE(feed.drain(10).empty()) << "nothing before the follow has started";
    done.request_stop();
    auto stream = follow();
    feed.attach(stream);
    EXPECT_TRUE(fixtures::wait_until([&] { return !stream->Running(); }, 5s));
}

TEST_F(LiveFeedOverSsh, DoneAfterAttachStopsTheFollow) {
    std::stop_source done;
    LiveFeed feed(done.get_token());
    auto stream = follow();
    feed.attach(stream);
    EXPECT_TRUE(stream->Running());
    done.request_stop();
    // A repeated request on a stop source has no effect, so the follow has to cope with one signal
    // at most.
    done.request_stop();
    EXPECT_TRUE(fixtures::wait_until([&] { return !stream->Running(); }, 5s));
}

TEST_F(LiveFeedOverSsh, PatientDrainWaitsForTheNextLine) {
    std::stop_source done;
    LiveFeed feed(done.get_token());
    feed.attach(follow());
    // The follow starts at the end of the log: probe until a line comes through.
    bool following = false;
    // At most 50 probes with a 100 ms drain each bound this wait to roughly five seconds.
    for (int i = 0; i < 50 && !following; ++i) {
        appendLine("probe");
        following = !feed.drain(10, 100ms).empty();
    }
    ASSERT_TRUE(following);
    // More than one probe may have been written before the first came through. The pause lets
    // stragglers arrive and the drain discards up to 100, more than the 50 possible, so that
    // "next" later stands alone.
    std::this_thread::sleep_for(200ms);
    feed.drain(100);

    const auto quiet = std::chrono::steady_clock::now();
    EXPECT_TRUE(feed.drain(10, 50ms).empty());
    EXPECT_GE(std::chrono::steady_clock::now() - quiet, 50ms);

    std::thread writer([&] {
        std::this_thread::sleep_for(100ms);
        appendLine("next");
    });
    const auto start = std::chrono::steady_clock::now();
    const auto lines = feed.drain(10, 10s);
    // Joining comes before the ASSERT: a failed ASSERT returns from the test, and destroying a
    // joinable thread would end the process.
    writer.join();
    ASSERT_EQ(lines, std::vector<std::string>{"next"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "returns as soon as the line is there";
}

}  // namespace
}  // namespace emberwick::tui
