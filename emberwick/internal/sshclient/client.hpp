#pragma once
// The SSH link to one monitored host and everything emberwick runs there. A lost connection
// comes back on its own (see LinkStatus); the log follow goes on over the new one, while
// commands fail at once as long as there is none.
//
// All methods are safe to call from several threads at once: each connection is owned by one
// I/O thread, and each call runs in an SSH session (channel) of its own on it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "emberwick/internal/parser/aggregated_history.hpp"
#include "emberwick/internal/parser/history_progress.hpp"
#include "emberwick/internal/sshclient/link_health.hpp"
#include "emberwick/internal/sshclient/stream_status.hpp"
#include "support/bounded_queue.hpp"
#include "support/result.hpp"

namespace emberwick::sshclient {

namespace detail {
class Link;
}

// What a remote command wrote on standard output, and how it ended. The output is kept also
// when the command failed.
struct CommandResult {
    std::string output;
    support::Result<void> status;
};

// Takes each line of a running command's standard output as soon as its line feed arrives
// (without it), on the connection's I/O thread: it must return quickly and must not call the
// client. The whole output is still returned at the end.
using OutputLineSink = std::function<void(std::string_view line)>;

// Told how far a history load is, each time the server reports it; on the I/O thread, as
// OutputLineSink.
using HistoryProgressSink = std::function<void(const parser::HistoryProgress&)>;

// One host-load sample: CPU busy percentage and memory in MB (1 MB = 1024 kB).
struct HostLoad {
    double CPU = 0;
    std::int64_t MemUsedMB = 0;
    std::int64_t MemTotalMB = 0;
};

class Client {
public:
    Client(std::shared_ptr<detail::Link> link, std::string host);
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client();  // closes the connection

    // Ends the connection, every session and any reconnection. Idempotent; later calls fail.
    // Returns at once, also while an attempt to reconnect is under way.
    void Close();
    // Whether the link is up; when not, why, and when the next attempt starts.
    LinkHealth LinkStatus() const;
    // Starts the next attempt to reconnect now, when the link is down.
    void Reconnect();
    // The host part of the target, without user and port.
    const std::string& Host() const { return host_; }

    // A command that writes nothing for this long is taken for hung.
    static constexpr std::chrono::milliseconds kSilenceLimit{60000};

    // Runs one command through the remote login shell; standard error is discarded. Fails
    // when the command writes nothing for silenceLimit (and the command is ended). onLine, when
    // given, sees the output line by line while the command runs.
    CommandResult RunCommand(const std::string& command, std::chrono::milliseconds silenceLimit = kSilenceLimit,
                             OutputLineSink onLine = {});
    // Starts following logPath and returns once the remote follow runs. Its lines go into
    // `lines` (the follow waits while the queue is full), its health into `status`, until
    // `stop` fires, the remote tail ends or the client is closed; a lost connection only
    // interrupts it until the next one.
    support::Result<void> StreamLines(const std::string& logPath,
                                      std::shared_ptr<support::BoundedQueue<std::string>> lines,
                                      std::shared_ptr<StreamStatus> status, std::stop_token stop);
    // Samples /proc/meminfo and, half a second apart, /proc/stat.
    support::Result<HostLoad> SysStats();
    // Runs the aggregation script over the log and its rotated predecessors modified less
    // than days + 1 days ago; the caller narrows the result to its window. onProgress, when
    // given, hears how many of the files found are done while the script runs.
    support::Result<std::shared_ptr<parser::AggregatedHistory>> LoadAggregatedHistory(
        const std::string& logPath, std::int64_t days, HistoryProgressSink onProgress = {});

private:
    std::shared_ptr<detail::Link> link_;
    std::string host_;
};

struct ConnectRequest {
    std::string target;       // "user@host", or a Host of ~/.ssh/config
    std::optional<int> port;  // from the command line: wins over the configuration, else 22
    std::string keyPath;      // likewise; empty: the configuration's or the default key files
    bool useSshConfig = true;
    // For a server among several: when the first login fails, the client starts offline with
    // that reason and tries again by the rules of a lost link (a changed host key waits for
    // Reconnect). Connect then fails only when no login can ever work: a malformed target, no
    // key to log in with.
    bool keepTrying = false;
};

// Opens and authenticates the connection. With useSshConfig, the host's HostName, User, Port
// and IdentityFile come from ~/.ssh/config where the request gives none, and a target
// without "user@" must be a Host there (else the local user name is its user). Reads HOME,
// USER and SSH_AUTH_SOCK; writes nothing.
support::Result<std::shared_ptr<Client>> Connect(const ConnectRequest& request);
// The same without ~/.ssh/config, to target ("user@host") on port.
support::Result<std::shared_ptr<Client>> Connect(const std::string& target, int port, const std::string& keyPath);

}  // namespace emberwick::sshclient
