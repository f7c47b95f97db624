#pragma once
// The connection to one host that comes back on its own. When the link is lost, it dials again
// after 1, 2, 4 … 30 s (at once on RetryNow), checking the host key as at the start and
// logging in with the same keys; a host key that no longer matches stops the attempts. The
// follows of the log it carries go on over each new connection.

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "emberwick/internal/sshclient/client.hpp"
#include "emberwick/internal/sshclient/connection.hpp"
#include "emberwick/internal/sshclient/handshake.hpp"
#include "emberwick/internal/sshclient/link_health.hpp"
#include "emberwick/internal/sshclient/log_follow.hpp"

namespace emberwick::sshclient::detail {

// How long to wait before the next attempt once `failedAttempts` attempts in a row have failed
// since the link was lost.
std::chrono::seconds retryDelay(int failedAttempts);

class Link {
public:
    // The first login: its failure is the caller's to report; no attempts follow it.
    static std::expected<std::shared_ptr<Link>, LoginFailure> Open(ConnectSettings settings);
    // The first login; when it fails, a link that starts offline with that failure (under
    // `what`, e.g. "dial HOST:PORT") and goes on as a lost one. Never fails.
    static std::expected<std::shared_ptr<Link>, LoginFailure> OpenOrKeepTrying(ConnectSettings settings,
                                                                               const std::string& what);

    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    ~Link();

    // On the current connection; fails at once while there is none.
    std::future<CommandResult> Run(std::string command, std::chrono::milliseconds silenceLimit, OutputLineSink onLine);
    // Ready once the remote follow runs; the follow then goes on over every later connection
    // until its stop.
    std::future<support::Result<void>> Follow(std::shared_ptr<LogFollow> follow);
    LinkHealth Health() const;
    // Starts the next attempt now when offline (also after a refused host key).
    void RetryNow();
    // Ends the connection, any attempt under way and the attempts to come. Idempotent.
    void Close();

private:
    explicit Link(ConnectSettings settings);
    void lost(const support::Error& reason);
    // Waits for a lost link, then dials until a connection is back or the link is closed.
    void supervise(std::stop_token stop);
    // One attempt; true when it ended the outage (a new connection, or a refused host key).
    bool attempt(const std::stop_token& stop, int& failedAttempts);
    void changeHealth(std::unique_lock<std::mutex>& lock, LinkHealth::State state, std::string reason);
    void adopt(std::unique_lock<std::mutex>& lock, std::shared_ptr<Connection> connection);

    ConnectSettings settings_;  // with the keys, for every later login

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::shared_ptr<Connection> connection_;  // empty while offline
    LinkHealth health_;
    bool retryNow_ = false;
    bool closed_ = false;
    std::vector<std::shared_ptr<LogFollow>> follows_;
    std::jthread supervisor_;
};

}  // namespace emberwick::sshclient::detail
