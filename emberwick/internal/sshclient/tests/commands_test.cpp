// Remote commands and the log stream over a real sshd.

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "emberwick/internal/sshclient/client.hpp"
#include "emberwick/internal/sshclient/tests/client_env.hpp"
#include "tests/support/process.hpp"
#include "tests/support/process_table.hpp"
#include "tests/support/ssh_server.hpp"

namespace emberwick::sshclient {
namespace {

using namespace std::chrono_literals;

// Drives a connected client against a real sshd and checks what comes back from remote commands
// and from followed logs. The test and the server share one machine, so a test writes a log with
// append, the remote tail reads it, and the client pushes the lines into the bounded queue of a
// Follow, from which drain and collect take them. The usual order is start, waitUntilFollowing,
// then the lines that matter, then collect. Outages are made by sending signals to the sshd
// processes, while the client's link status and the follow's status show how both recover.
constexpr std::size_t kQueueCapacity = 8192;

// What a follow writes into, as the dashboard holds it.
struct Follow {
    // Queue and status are shared pointers because StreamLines is handed both and the follow fills
    // them while the test reads them.
    std::shared_ptr<support::BoundedQueue<std::string>> lines =
        std::make_shared<support::BoundedQueue<std::string>>(kQueueCapacity);
    std::shared_ptr<StreamStatus> status = std::make_shared<StreamStatus>();
    std::stop_source stop;

    // The deadline is the present moment, so a drain takes what is queued, up to max, and is given
    // no time to wait for more. Callers that need to wait poll it.
    std::vector<std::string> drain(std::size_t max) {
        return lines->pop_many(max, std::chrono::steady_clock::now(), {});
    }
    bool running() const { return status->get().running(); }
};

class RemoteCommands : public ::testing::Test {
protected:
    // A failed assertion in SetUp makes GoogleTest skip the test body, so the tests can use
    // client_ without checking it for null.
    void SetUp() override {
        client_ = tests::connectTo(server_);
        ASSERT_TRUE(client_);
    }

    // Opening in append mode creates a missing file, so appending an empty text is how the tests
    // make an empty log or marker file. The stream closes on return, so the text has reached the
    // file by then and the test holds no descriptor on it.
    void append(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::app | std::ios::binary);
        out << text;
    }

    // tail starts at the end of the file as it finds it when it starts; lines appended before
    // that are not followed. Appends a probe line until one comes through, then drops it.
    // A tail that started on a missing file polls, and notices a rotation only after five
    // unchanged seconds (GNU tail's --max-unchanged-stats).
    support::Result<void> start(Follow& follow, const std::string& path) {
        // Success means that the follow was accepted, not that tail is reading yet: it is also
        // returned for a log that does not exist. Lines written straight after this call can be
        // missed, hence waitUntilFollowing.
        return client_->StreamLines(path, follow.lines, follow.status, follow.stop.get_token());
    }

    // Tries 300 probes 50 ms apart, so a follow gets at least 15 s to start. Whatever is drained
    // here is thrown away, which is why a test has to append its own lines after this returns.
    void waitUntilFollowing(Follow& stream, const std::string& path) {
        for (int attempt = 0; attempt < 300; ++attempt) {
            append(path, "probe\n");
            std::this_thread::sleep_for(50ms);
            if (!stream.drain(kQueueCapacity).empty()) {
                // Lines come in order, so once the marker is through no probe is left behind it.
                append(path, "probes end here\n");
                // Kept outside the predicate because the marker may arrive in any of several
                // polls, behind probes that were still on their way.
                bool marker = false;
                fixtures::wait_until(
                    [&] {
                        for (const auto& line : stream.drain(kQueueCapacity)) {
                            marker = marker || line == "probes end here";
                        }
                        return marker;
                    },
                    15s);
                ASSERT_TRUE(marker) << "the probes' end marker never came through";
                return;
            }
        }
        FAIL() << "the remote tail never delivered a line";
    }

    // Gathers lines until count of them are there. On a timeout it returns the shorter list, so
    // that the caller's comparison shows which lines are missing.
    std::vector<std::string> collect(Follow& stream, std::size_t count, std::chrono::milliseconds timeout = 30s) {
        std::vector<std::string> lines;
        fixtures::wait_until(
            [&] {
                // Asks for no more than is still wanted, so surplus lines stay queued for the next
                // collect: with a count of 5 and 3 lines in hand, the next drain takes at most 2.
                for (auto& line : stream.drain(count - lines.size())) lines.push_back(std::move(line));
                return lines.size() >= count;
            },
            timeout);
        return lines;
    }

    // The server process that carries this connection: the remote shell's parent.
    std::string sessionServerPid() {
        // Runs over the connection itself, so it must be called while the link is up, and the pid
        // holds for that connection alone: a reconnect is carried by another process.
        const auto parent = client_->RunCommand("echo $PPID");
        EXPECT_TRUE(parent.status);
        return parent.output.substr(0, parent.output.find('\n'));
    }

    // SIGKILL gives the process no chance to say goodbye, so the client sees the connection break.
    // The listening process is left alone and can accept the next login.
    void killSessionServer() { fixtures::run_ok({"kill", "-KILL", sessionServerPid()}); }

    // Whether a process on the server still holds the log open (the remote tail does).
    bool tailRunningFor(const std::string& path) {
        // Processes may end during the scan and some descriptor directories cannot be read. The
        // error codes turn those cases into an empty listing or an empty link target, which does
        // not match the path.
        for (const auto& [pid, info] : fixtures::process_table()) {
            std::error_code ignored;
            for (const auto& fd :
                 std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
                if (std::filesystem::read_symlink(fd.path(), ignored) == path) return true;
            }
        }
        return false;
    }

    // Declared before client_, so the server is built first and outlives the fixture's reference
    // to the client.
    fixtures::SshServer server_;
    std::shared_ptr<Client> client_;
};

TEST_F(RemoteCommands, OutputErrorsAndExitStatus) {
    struct Case {
        std::string command;
        std::string output;
        std::string error;  // empty: success
    };
    // The cases cover output without a final line feed, standard error kept out of the output, a
    // non-zero exit, death by a signal, and 3,000,000 bytes that cannot arrive in one small read.
    for (const auto& c : {
             Case{"printf 'a b\\nc'", "a b\nc", ""},
             Case{"echo only-errors >&2", "", ""},
             Case{"echo partial; exit 1", "partial\n", "remote command exited with status 1"},
             Case{"echo before; kill -TERM $$", "before\n", "remote command killed by signal TERM"},
             Case{"head -c 3000000 /dev/zero | tr '\\0' x", std::string(3000000, 'x'), ""},
         }) {
        auto run = client_->RunCommand(c.command);
        // Checked before the status because a failed command still returns what it had written:
        // "partial" with its line feed comes back along with the error for status 1.
        EXPECT_EQ(run.output, c.output) << c.command;
        if (c.error.empty()) {
            EXPECT_TRUE(run.status) << c.command << ": " << run.status.error().one_line();
        } else {
            ASSERT_FALSE(run.status) << c.command;
            EXPECT_EQ(run.status.error().one_line(), c.error);
        }
    }
}

TEST_F(RemoteCommands, OutputLinesArePassedOnWhileTheCommandRuns) {
    // The command goes on only once the test has seen its first line through the sink, so a
    // sink that got its lines only at the end would leave it waiting.
    const std::string go = server_.server_dir() + "/go-on";
    // The sink is called while RunCommand is busy on another thread and the test polls the same
    // vector, so both sides take this lock.
    std::mutex mutex;
    std::vector<std::string> seen;
    const auto sink = [&](std::string_view line) {
        std::lock_guard lock(mutex);
        seen.emplace_back(line);
    };
    const auto seenSoFar = [&] {
        std::lock_guard lock(mutex);
        return seen;
    };
    // The first printf gives two complete lines, "first" and an empty one, which is why the test
    // waits for a size of 2. The shell then loops until the go-on file exists, and only then
    // writes the 200,000 character line and the rest.
    const std::string command = "printf 'first\\n\\n'; while [ ! -e '" + go +
                                "' ]; do sleep 0.05; done; head -c 200000 /dev/zero | tr '\\0' x; "
                                "printf '\\nlast\\nno line feed'";
    // The launch policy forces a real thread. A deferred call would not start before get, and the
    // wait below would run out.
    auto running = std::async(std::launch::async, [&] { return client_->RunCommand(command, 30s, sink); });
    const bool firstSeen = fixtures::wait_until([&] { return seenSoFar().size() == 2; }, 20s);
    // Created whether or not the lines were seen, and before get: without the file the remote loop
    // would go on, and get would wait for a command that cannot finish.
    append(go, "");
    const auto run = running.get();
    ASSERT_TRUE(firstSeen) << "no line was passed on while the command ran";
    EXPECT_TRUE(run.status) << run.status.error().one_line();
    const std::string wide(200000, 'x');
    EXPECT_EQ(run.output, "first\n\n" + wide + "\nlast\nno line feed") << "the whole output is still returned";
    // A line over many reads comes whole; the unfinished last one is only in the output.
    EXPECT_EQ(seenSoFar(), (std::vector<std::string>{"first", "", wide, "last"}));
}

TEST_F(RemoteCommands, ClosingEndsRunningCommandsOnTheServerToo) {
    // A pipeline that writes nothing for a long time, as a history load over a big log does;
    // the odd duration tells its sleep from any other on the machine.
    const std::string sleep = "sleep 300." + std::to_string(server_.port());
    // The result is ignored, since the test is about the processes on the server. The thread is
    // needed because RunCommand blocks until Close cuts it short.
    std::thread running([&] { client_->RunCommand(sleep + " | cat; echo done"); });
    // pgrep -f searches whole command lines, so it finds the shell that was given the pipeline as
    // well as the sleep. Both must be gone before this turns false.
    const auto remoteSleep = [&] { return fixtures::run({"pgrep", "-f", sleep}).exit_code == 0; };
    ASSERT_TRUE(fixtures::wait_until(remoteSleep, 30s));
    client_->Close();
    running.join();
    EXPECT_TRUE(fixtures::wait_until([&] { return !remoteSleep(); }, 10s)) << "the remote command ran on";
}

TEST_F(RemoteCommands, ManyConcurrentCommandsBesideAStream) {
    const std::string log = server_.server_dir() + "/access.log";
    append(log, "");
    Follow stream;
    ASSERT_TRUE(start(stream, log));
    waitUntilFollowing(stream, log);

    // More commands than sshd allows sessions at once: the client has to queue them.
    constexpr int kCommands = 64;
    // Sized before the threads start, so that each thread writes its own element without a lock
    // and no reallocation moves them. The results are read after all joins.
    std::vector<CommandResult> results(kCommands);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCommands; ++i) {
        // The index is captured by value because the loop variable changes while the thread runs.
        // The short sleep keeps sessions open long enough to overlap.
        threads.emplace_back([&, i] { results[i] = client_->RunCommand("sleep 0.1; echo " + std::to_string(i)); });
    }
    append(log, "during the commands\n");
    for (auto& t : threads) t.join();
    for (int i = 0; i < kCommands; ++i) {
        EXPECT_TRUE(results[i].status) << i << ": " << results[i].status.error().one_line();
        EXPECT_EQ(results[i].output, std::to_string(i) + "\n");
    }
    EXPECT_EQ(collect(stream, 1), std::vector<std::string>{"during the commands"});
    EXPECT_TRUE(stream.running());
}

TEST_F(RemoteCommands, StreamDeliversAppendedLinesInOrderWithoutCarriageReturns) {
    // Quoting matters: blanks, a quote and "$" in the path.
    const std::string log = server_.server_dir() + "/it's a $HOME log.json";
    // Written before the follow starts, so its absence from the collected lines shows that
    // following begins at the end of the file.
    append(log, "old line, not followed\n");
    Follow stream;
    ASSERT_TRUE(start(stream, log));
    waitUntilFollowing(stream, log);

    // A carriage return is dropped only where it stands right before the line feed. The one inside
    // the third text stays, and the blank line comes through as an empty string.
    append(log, "first\r\nsecond\n\nthird with \r inside\r\n");
    append(log, "fourth, writ");
    // Gives the first half time to travel alone, so that the client has to keep it until the rest
    // of the line arrives.
    std::this_thread::sleep_for(200ms);
    append(log, "ten in two parts\n");
    EXPECT_EQ(collect(stream, 5), (std::vector<std::string>{"first", "second", "", "third with \r inside",
                                                            "fourth, written in two parts"}));
    stream.stop.request_stop();
}

TEST_F(RemoteCommands, StreamWaitsForAMissingLogSaysWhyAndFollowsItAcrossRotation) {
    const std::string log = server_.server_dir() + "/later.log";
    Follow stream;
    ASSERT_TRUE(start(stream, log)) << "a missing log is no error";
    // tail's own complaint on its standard error becomes the stream's health.
    ASSERT_TRUE(fixtures::wait_until([&] { return stream.status->get().state == StreamHealth::State::LogError; }, 30s));
    EXPECT_NE(stream.status->get().reason.find("No such file or directory"), std::string::npos)
        << stream.status->get().reason;
    // A log error is a state of a live follow, not its end: the same stream goes on to deliver
    // lines once the file appears, without a second start.
    EXPECT_TRUE(stream.running());
    append(log, "");
    waitUntilFollowing(stream, log);
    EXPECT_EQ(stream.status->get().state, StreamHealth::State::Following) << stream.status->get().reason;
    append(log, "before rotation\n");
    EXPECT_EQ(collect(stream, 1), std::vector<std::string>{"before rotation"});

    // The rename leaves tail holding the old file, and the next append creates a new one under the
    // old name. tail notices this late when it polls, which fits into the 15 s or more that
    // waitUntilFollowing allows.
    std::filesystem::rename(log, log + ".1");
    append(log, "");
    waitUntilFollowing(stream, log);
    append(log, "after rotation\n");
    EXPECT_EQ(collect(stream, 1), std::vector<std::string>{"after rotation"});
    EXPECT_EQ(stream.status->get().state, StreamHealth::State::Following) << stream.status->get().reason;
}

TEST_F(RemoteCommands, OverLongLinesAreSkippedAndCountedAndTheFollowGoesOn) {
    const std::string log = server_.server_dir() + "/access.log";
    append(log, "");
    Follow stream;
    ASSERT_TRUE(start(stream, log));
    waitUntilFollowing(stream, log);

    // A request with huge headers makes Caddy write a line like this one.
    const std::string longest(1024 * 1024 - 1, 'k');  // fits together with its line feed
    // The limit is tested from both sides: 1,048,575 characters and a line feed make exactly 1 MiB
    // and pass, while 1,228,800 characters are too many. With the 3 MiB line below that makes two
    // skipped lines and four delivered ones.
    append(log, "before\n" + longest + "\n" + std::string(1200 * 1024, 'x') + "\nafter\n");
    append(log, std::string(3 * 1024 * 1024, 'y') + "\nlast\n");
    const auto lines = collect(stream, 4);
    // Fatal, because the checks below index four elements.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "before");
    EXPECT_EQ(lines[1], longest);
    EXPECT_EQ(lines[2], "after");
    EXPECT_EQ(lines[3], "last");
    EXPECT_TRUE(fixtures::wait_until([&] { return stream.status->get().skippedLines == 2; }, 10s))
        << stream.status->get().skippedLines;
    EXPECT_TRUE(stream.running());
}

TEST_F(RemoteCommands, NulPaddingAfterAnInPlaceTruncationIsDropped) {
    const std::string log = server_.server_dir() + "/copytruncate.log";
    append(log, "");
    Follow stream;
    ASSERT_TRUE(start(stream, log));
    waitUntilFollowing(stream, log);
    // What a writer that keeps its offset leaves after the file was truncated under it: a hole
    // of NULs up to the old offset, then its next line.
    const auto oldSize = std::filesystem::file_size(log) + 200000;
    // The pause after this gives tail time to see the file at size 0. Growing it again without
    // writing then makes the hole, which reads as NUL bytes.
    std::filesystem::resize_file(log, 0);
    std::this_thread::sleep_for(100ms);
    std::filesystem::resize_file(log, oldSize);
    append(log, "{\"after\":\"truncation\"}\n");
    // No line feed stands between the hole and the text, so the NULs and the JSON are one line in
    // the file. The padding has to go without taking the text with it.
    EXPECT_EQ(collect(stream, 1), std::vector<std::string>{"{\"after\":\"truncation\"}"});
    EXPECT_EQ(stream.status->get().state, StreamHealth::State::Following) << stream.status->get().reason;
}

TEST_F(RemoteCommands, StopEndsTheRemoteTailEvenWhileTheQueueIsFull) {
    const std::string log = server_.server_dir() + "/stopped.log";
    append(log, "");
    Follow stream;
    ASSERT_TRUE(start(stream, log));
    waitUntilFollowing(stream, log);
    // Proves that the check can find the tail. Otherwise its later absence would say nothing.
    ASSERT_TRUE(tailRunningFor(log));

    std::string many;
    // 20,000 lines against a capacity of 8,192, with nobody draining, so the follow still has
    // lines to hand over when the stop comes.
    for (int i = 0; i < 20000; ++i) many += "line " + std::to_string(i) + "\n";
    append(log, many);
    ASSERT_TRUE(fixtures::wait_until([&] { return stream.lines->size() == kQueueCapacity; }, 10s));
    stream.stop.request_stop();
    EXPECT_TRUE(fixtures::wait_until([&] { return !stream.running(); }, 10s));
    EXPECT_TRUE(fixtures::wait_until([&] { return !tailRunningFor(log); }, 10s)) << "the remote tail was left running";
    EXPECT_LE(stream.lines->size(), kQueueCapacity);
}

TEST_F(RemoteCommands, AStopGivenBeforeTheFollowStartedEndsItAtOnce) {
    const std::string log = server_.server_dir() + "/early.log";
    append(log, "");
    Follow stream;
    stream.stop.request_stop();
    // The result is not checked, because the test asks only that no follow and no remote tail stay
    // behind.
    start(stream, log);
    EXPECT_TRUE(fixtures::wait_until([&] { return !stream.running(); }, 10s));
    EXPECT_TRUE(fixtures::wait_until([&] { return !tailRunningFor(log); }, 10s));
}

TEST_F(RemoteCommands, BackPressureDelaysLinesButLosesNone) {
    const std::string log = server_.server_dir() + "/busy.log";
    append(log, "");
    Follow stream;
    ASSERT_TRUE(start(stream, log));
    waitUntilFollowing(stream, log);

    constexpr int kLines = 200000;
    std::thread writer([&] {
        // seq -f accepts floating-point formats only, and %.0f prints the numbers as plain
        // integers.
        fixtures::run_ok({"sh", "-c", "seq -f 'request %.0f' 1 " + std::to_string(kLines) + " >> '" + log + "'"});
    });
    std::size_t largestQueue = 0;
    int next = 1;
    bool inOrder = true;
    // Ends the loop if lines are lost, since next would then not get past kLines.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (next <= kLines && std::chrono::steady_clock::now() < deadline) {
        // Sampled before the drain, when the queue is at its fullest in this round.
        largestQueue = std::max(largestQueue, stream.lines->size());
        for (const auto& line : stream.drain(2000)) {
            // next advances for every line received, right or wrong, so a single lost or repeated
            // line puts all that follow out of step, and next - 1 is the number delivered.
            if (line != "request " + std::to_string(next)) inOrder = false;
            ++next;
        }
        std::this_thread::sleep_for(5ms);  // a slow consumer
    }
    writer.join();
    EXPECT_EQ(next - 1, kLines);
    EXPECT_TRUE(inOrder);
    // Equality shows two things: the queue did fill, and no sample found it above its capacity.
    EXPECT_EQ(largestQueue, kQueueCapacity) << "the queue never filled, so nothing was held back";
    EXPECT_TRUE(stream.running());
}

TEST_F(RemoteCommands, SysStatsSamplesTheHost) {
    auto load = client_->SysStats();
    ASSERT_TRUE(load) << load.error().one_line();
    EXPECT_GT(load->MemTotalMB, 0);
    EXPECT_GT(load->MemUsedMB, 0);
    // The figures depend on the machine, so only their bounds can be checked.
    EXPECT_LE(load->MemUsedMB, load->MemTotalMB);
    EXPECT_GE(load->CPU, 0.0);
    EXPECT_LE(load->CPU, 100.0);
}

TEST_F(RemoteCommands, ALostConnectionComesBackAndTheFollowGoesOnOverTheNewOne) {
    const std::string log = server_.server_dir() + "/lost.log";
    append(log, "");
    Follow stream;
    ASSERT_TRUE(start(stream, log));
    waitUntilFollowing(stream, log);

    killSessionServer();
    ASSERT_TRUE(fixtures::wait_until([&] { return !client_->LinkStatus().online(); }, 10s));
    // One copy is taken for the checks below, as the client reconnects by itself and a second call
    // could already show another state.
    const auto offline = client_->LinkStatus();
    EXPECT_EQ(offline.reason.rfind("connection lost", 0), 0u) << offline.reason;
    EXPECT_EQ(offline.connections, 1u);
    // Checked without waiting: a link that reports itself offline must already have marked its
    // follows as not running.
    EXPECT_FALSE(stream.running());
    const auto meanwhile = client_->RunCommand("echo hi");
    // The link may be back by now, in which case the command rightly succeeds. Only a failure has
    // a text to check.
    if (!meanwhile.status) {
        EXPECT_EQ(meanwhile.status.error().one_line().rfind("offline: connection lost", 0), 0u)
            << meanwhile.status.error().one_line();
    }

    ASSERT_TRUE(fixtures::wait_until([&] { return client_->LinkStatus().online(); }, 20s))
        << client_->LinkStatus().reason;
    EXPECT_EQ(client_->LinkStatus().connections, 2u);
    // start is not called again. The follow from before the outage must resume by itself, with the
    // same queue and status.
    waitUntilFollowing(stream, log);
    EXPECT_TRUE(stream.running());
    const auto later = client_->RunCommand("echo hi");
    EXPECT_TRUE(later.status) << later.status.error().one_line();
    EXPECT_EQ(later.output, "hi\n");
}

// Lines "name i" for i in [from, to).
std::string numbered(const std::string& name, int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i) text += name + " " + std::to_string(i) + "\n";
    return text;
}

// The lines that numbered writes, in the form collect returns them, without line feeds. The range
// is half open here too, so 0 to 300 gives 300 lines, the last ending in 299.
std::vector<std::string> numberedLines(const std::string& name, int from, int to) {
    std::vector<std::string> lines;
    for (int i = from; i < to; ++i) lines.push_back(name + " " + std::to_string(i));
    return lines;
}

TEST_F(RemoteCommands, AfterAnOutageTheFollowReadsOnFromWhereItStoppedNoLineLostNoneTwice) {
    struct Case {
        std::string name;
        bool stopInsteadOfKill;  // the session's server stops answering rather than dies
        bool rotate;             // the log is renamed and a new one started during the outage
        bool removeRotated;      // … and the renamed file removed (as after compressing it)
    };
    for (const auto& c : {Case{"killed", false, false, false}, Case{"rotated", false, true, false},
                          Case{"rotated and removed", false, true, true}, Case{"stopped", true, false, false}}) {
        SCOPED_TRACE(c.name);
        const std::string log = server_.server_dir() + "/resume " + c.name + ".log";
        append(log, "");
        Follow stream;
        ASSERT_TRUE(start(stream, log));
        waitUntilFollowing(stream, log);
        // The last piece has no line feed, so the connection breaks while the client holds an
        // unfinished line, the hardest position to resume from.
        append(log, numbered("before", 0, 300) + "half of a line ");
        EXPECT_EQ(collect(stream, 300), numberedLines("before", 0, 300));

        // No new login while the old one is cut off, so that every line below is written
        // during the outage.
        const int listener = server_.listener_pid();
        kill(listener, SIGSTOP);
        // Still works with the listener stopped, because the existing connection is served by a
        // process of its own. It has to be asked before that process is signalled.
        const std::string session = sessionServerPid();
        fixtures::run_ok({"kill", c.stopInsteadOfKill ? "-STOP" : "-KILL", session});
        ASSERT_TRUE(fixtures::wait_until([&] { return !client_->LinkStatus().online(); }, 40s));
        append(log, "ends here\n" + numbered("during", 0, 200));
        std::vector<std::string> expected = {"half of a line ends here"};
        const auto during = numberedLines("during", 0, 200);
        expected.insert(expected.end(), during.begin(), during.end());
        // After a rename the rest of the old file is expected before the new one. If the renamed
        // file is gone too, its 200 lines are lost and the half line is delivered as it stands.
        // The totals are thus 501 lines without rotation, 601 with it, and 401 with the old file
        // removed.
        if (c.rotate) {
            std::filesystem::rename(log, log + ".1");
            if (c.removeRotated) {
                std::filesystem::remove(log + ".1");
                expected = {"half of a line "};
            }
            append(log, numbered("new file", 0, 100));
            const auto fresh = numberedLines("new file", 0, 100);
            expected.insert(expected.end(), fresh.begin(), fresh.end());
        }
        kill(listener, SIGCONT);
        // Woken only after the outage lines are written. Anything the old session still sends must
        // not double what the new one delivers.
        if (c.stopInsteadOfKill) fixtures::run({"kill", "-CONT", session});
        ASSERT_TRUE(fixtures::wait_until([&] { return client_->LinkStatus().online(); }, 40s))
            << client_->LinkStatus().reason;
        // The link being online does not mean that tail runs again. These lines must arrive either
        // way, since the follow resumes from its position and not from the end of the file.
        append(log, numbered("after", 0, 300));
        const auto after = numberedLines("after", 0, 300);
        expected.insert(expected.end(), after.begin(), after.end());

        EXPECT_EQ(collect(stream, expected.size()), expected);
        // collect stops at the expected count, so repeated lines would show up only afterwards.
        std::this_thread::sleep_for(1500ms);
        EXPECT_TRUE(stream.drain(kQueueCapacity).empty()) << "no line may come twice";
        EXPECT_TRUE(stream.running());
        const auto gap = stream.status->get().gap;
        // The gap text is set when lines could not be recovered, and stays empty when the follow
        // caught up in full.
        if (c.removeRotated) {
            EXPECT_NE(gap.find("could not be read"), std::string::npos) << gap;
        } else {
            EXPECT_EQ(gap, "");
        }
        // The cases share one client, so this follow is ended before the next case starts its own.
        stream.stop.request_stop();
    }
}

// A login shell whose start-up files print on both streams, as root's ~/.bashrc with pyenv did.
TEST(NoisyLoginShell, TheFollowPassesOverWhatTheShellPrintsFirst) {
    // sshd runs the forced command in place of the requested one and passes the request in
    // SSH_ORIGINAL_COMMAND. The two echoes therefore come ahead of the real command's output, one
    // on each stream.
    fixtures::SshServer server({.force_command = "echo 'pyenv: cannot rehash' >&2; echo 'Welcome to web1'; "
                                                 "exec sh -c \"$SSH_ORIGINAL_COMMAND\""});
    const auto client = tests::connectTo(server);
    ASSERT_TRUE(client);
    const std::string log = server.server_dir() + "/noisy.log";
    std::ofstream(log) << "";
    Follow stream;
    ASSERT_TRUE(client->StreamLines(log, stream.lines, stream.status, stream.stop.get_token()));
    std::vector<std::string> got;
    ASSERT_TRUE(fixtures::wait_until(
        [&] {
            // Appends again in every poll, because tail starts at the end of the file and a single
            // line written too early would be missed.
            std::ofstream(log, std::ios::app) << "line\n";
            for (auto& line : stream.drain(kQueueCapacity)) got.push_back(std::move(line));
            // Also stops when the follow has ended, so that a broken follow fails the checks below
            // with its reason and does not use up the 30 s.
            return !got.empty() || !stream.running();
        },
        30s));
    const auto health = stream.status->get();
    EXPECT_EQ(health.state, StreamHealth::State::Following) << health.reason;
    // The text on standard error must not be taken for a complaint of tail, which is what would
    // otherwise set a reason.
    EXPECT_EQ(health.reason, "");
    ASSERT_FALSE(got.empty()) << health.reason;
    EXPECT_EQ(got.front(), "line");
    stream.stop.request_stop();
}

TEST_F(RemoteCommands, AServerThatStopsAnsweringIsFoundDeadByItsKeepAlives) {
    const std::string log = server_.server_dir() + "/stopped-server.log";
    append(log, "");
    Follow stream;
    ASSERT_TRUE(start(stream, log));
    waitUntilFollowing(stream, log);
    // Stopped, the server process that carries this connection keeps the TCP connection open
    // but answers nothing.
    const std::string pid = sessionServerPid();
    fixtures::run_ok({"kill", "-STOP", pid});
    // The outcome is kept and asserted later, so that the process is continued even when the
    // client noticed nothing.
    const bool noticed = fixtures::wait_until([&] { return !client_->LinkStatus().online(); }, 40s);
    const auto health = client_->LinkStatus();
    fixtures::run_ok({"kill", "-CONT", pid});
    ASSERT_TRUE(noticed) << "the stopped server was not noticed";
    EXPECT_EQ(health.reason, "connection lost: the server did not answer for 15 s");
    EXPECT_FALSE(stream.running());
    EXPECT_TRUE(fixtures::wait_until([&] { return client_->LinkStatus().online(); }, 20s));
}

TEST_F(RemoteCommands, AChangedHostKeyStopsTheAttemptsUntilTheUserRetries) {
    const std::string knownHosts = server_.ssh_dir() + "/known_hosts";
    const std::string good = fixtures::read_file(knownHosts);
    fixtures::TempDir other("otherkey");
    fixtures::run_ok({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", other / "k"});
    std::string otherKey = fixtures::read_file(other / "k.pub");
    // A public key file holds the type, the key and a comment. Cutting at the last blank leaves
    // type and key, which is what follows the host in a known_hosts entry.
    otherKey = otherKey.substr(0, otherKey.rfind(' '));
    fixtures::write_file(knownHosts, "[127.0.0.1]:" + std::to_string(server_.port()) + " " + otherKey + "\n");

    // The changed file does not touch a connection that is already up. Killing it forces a new
    // login, which has to check the key.
    killSessionServer();
    ASSERT_TRUE(fixtures::wait_until([&] { return client_->LinkStatus().state == LinkHealth::State::Refused; }, 20s))
        << client_->LinkStatus().reason;
    EXPECT_NE(client_->LinkStatus().reason.find("changed"), std::string::npos) << client_->LinkStatus().reason;
    // No attempt of its own follows a refused key.
    const auto version = client_->LinkStatus().version;
    std::this_thread::sleep_for(3s);
    // An unchanged version over 3 s means that the link status did not move, as it would if
    // another attempt had begun.
    EXPECT_EQ(client_->LinkStatus().version, version);

    fixtures::write_file(knownHosts, good);
    // The good key is restored first, but that alone does not bring the link back. Reconnect is
    // the user's retry that ends the refused state.
    client_->Reconnect();
    EXPECT_TRUE(fixtures::wait_until([&] { return client_->LinkStatus().online(); }, 20s))
        << client_->LinkStatus().reason;
}

TEST_F(RemoteCommands, CloseReturnsAtOnceWhileAnAttemptWaitsForTheServer) {
    // The listener, stopped, takes the TCP connection but never greets: the attempt waits.
    const int listener = server_.listener_pid();
    kill(listener, SIGSTOP);
    // The listener is stopped before this, so the client cannot log in again before the test sees
    // it connecting.
    killSessionServer();
    const bool connecting =
        fixtures::wait_until([&] { return client_->LinkStatus().state == LinkHealth::State::Connecting; }, 10s);
    // Lets the attempt get past opening the connection and into its wait for the greeting, the
    // point at which Close must interrupt it.
    std::this_thread::sleep_for(500ms);
    const auto before = std::chrono::steady_clock::now();
    client_->Close();
    const auto took = std::chrono::steady_clock::now() - before;
    // Continued before the assertions, so that a failed one does not leave the server stopped.
    kill(listener, SIGCONT);
    ASSERT_TRUE(connecting);
    // The attempt alone would wait up to the login's 20 s.
    EXPECT_LT(took, 3s);
    EXPECT_FALSE(client_->RunCommand("true").status);
}

TEST_F(RemoteCommands, ACommandThatWritesNothingForTooLongFails) {
    const std::string sleep = "sleep 200." + std::to_string(server_.port());
    // The second argument limits silence, not total running time, as the steady command below
    // shows.
    const auto run = client_->RunCommand(sleep, 4s);
    ASSERT_FALSE(run.status);
    EXPECT_EQ(run.status.error().one_line(), "the remote command wrote nothing for 4 s");
    EXPECT_TRUE(fixtures::wait_until(
        [&] {
            return fixtures::run({"pgrep", "-f", sleep}).exit_code != 0;
        },
        10s))
        << "the hung command was left running";
    // Output that keeps coming keeps a command alive past the limit. The limit leaves room for
    // a slow session start on a loaded machine, which counts against the first output.
    const auto steady = client_->RunCommand("echo 0; for i in 1 2 3; do sleep 3; echo $i; done", 8s);
    // The loop takes 9 s in all, more than the limit of 8 s, but its pauses last 3 s each, so the
    // silence stays under the limit.
    EXPECT_TRUE(steady.status) << steady.status.error().one_line();
    EXPECT_EQ(steady.output, "0\n1\n2\n3\n");
}

TEST_F(RemoteCommands, EverythingFailsOnceTheConnectionIsClosed) {
    const std::string log = server_.server_dir() + "/closed.log";
    append(log, "");
    Follow stream;
    ASSERT_TRUE(start(stream, log));
    waitUntilFollowing(stream, log);
    client_->Close();
    // Needs no wait: by the time Close returns, the follow must be marked as ended. The remote
    // tail gets up to 10 s, as it ends on the server's side.
    EXPECT_FALSE(stream.running());
    EXPECT_EQ(stream.status->get().reason, "connection closed");
    EXPECT_TRUE(fixtures::wait_until([&] { return !tailRunningFor(log); }, 10s)) << "the remote tail was left running";
    EXPECT_FALSE(client_->RunCommand("true").status);
    EXPECT_FALSE(client_->SysStats());
    // A closed client refuses a new follow with an error, unlike a missing log, which it accepts
    // and waits for.
    EXPECT_FALSE(start(stream, log));
    auto history = client_->LoadAggregatedHistory(log, 2);
    ASSERT_FALSE(history);
    EXPECT_EQ(history.error().message(), "aggregation failed");
}

}  // namespace
}  // namespace emberwick::sshclient
