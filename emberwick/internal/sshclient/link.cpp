/*
 * Replaces the connection to a host when it fails. The loss handler passed to Connection::Open
 * calls lost, which marks the health Offline and wakes the supervisor thread; that thread waits
 * for the retry time, dials through attempt, and adopt moves the interrupted follows onto the new
 * connection. mutex_ guards the health, the follows and the flags shared between these threads.
 * The handler needs mutex_ too, so connections are closed with it released: closing joins the
 * connection's thread, which could otherwise be waiting for the lock.
 */
#include "emberwick/internal/sshclient/link.hpp"

#include <algorithm>

namespace emberwick::sshclient::detail {
namespace {

constexpr std::chrono::seconds kFirstRetry{1};
constexpr std::chrono::seconds kLongestRetry{30};

}  // namespace

// Doubles from 1 s: 0 failures give 1 s, 1 gives 2 s, 4 give 16 s, and 5 reach 32 s, cut to 30 s.
// The loop stops at the limit, so a large count cannot overflow.
std::chrono::seconds retryDelay(int failedAttempts) {
    auto delay = kFirstRetry;
    for (int i = 0; i < failedAttempts && delay < kLongestRetry; ++i) delay *= 2;
    return std::min(delay, kLongestRetry);
}

Link::Link(ConnectSettings settings) : settings_(std::move(settings)) {}

Link::~Link() { Close(); }

std::expected<std::shared_ptr<Link>, LoginFailure> Link::Open(ConnectSettings settings) {
    std::shared_ptr<Link> link(new Link(std::move(settings)));
    // A copy, since the settings are moved into Connection::Open and later logins need settings_
    // intact.
    auto first = link->settings_;
    // The handler runs on the connection's thread, which is joined before the link goes.
    auto connection =
        Connection::Open(std::move(first), [raw = link.get()](const support::Error& reason) { raw->lost(reason); });
    if (!connection) return std::unexpected(std::move(connection.error()));
    link->connection_ = std::move(*connection);
    link->supervisor_ = std::jthread([raw = link.get()](std::stop_token stop) { raw->supervise(std::move(stop)); });
    return link;
}

std::expected<std::shared_ptr<Link>, LoginFailure> Link::OpenOrKeepTrying(ConnectSettings settings,
                                                                          const std::string& what) {
    auto opened = Open(settings);
    if (opened) return opened;
    std::shared_ptr<Link> link(new Link(std::move(settings)));
    {
        std::unique_lock lock(link->mutex_);
        const std::string reason = support::wrap(what, opened.error().error).one_line();
        // A new LinkHealth counts one connection, which fits Open; here none has been made, and
        // the first adopt brings the count to 1.
        link->health_.connections = 0;
        if (opened.error().hostKeyRefused) {
            link->changeHealth(lock, LinkHealth::State::Refused, reason);
        } else {
            link->changeHealth(lock, LinkHealth::State::Offline, reason);
            link->health_.nextAttempt = std::chrono::steady_clock::now() + retryDelay(0);
        }
    }
    link->supervisor_ = std::jthread([raw = link.get()](std::stop_token stop) { raw->supervise(std::move(stop)); });
    return link;
}

void Link::lost(const support::Error& reason) {
    std::unique_lock lock(mutex_);
    if (closed_) return;
    // The dead connection's thread is ending; Close or the next adopt joins it.
    changeHealth(lock, LinkHealth::State::Offline, reason.one_line());
    health_.nextAttempt = std::chrono::steady_clock::now() + retryDelay(0);
    changed_.notify_all();
}

void Link::changeHealth(std::unique_lock<std::mutex>&, LinkHealth::State state, std::string reason) {
    health_.state = state;
    health_.reason = std::move(reason);
    ++health_.version;
}

void Link::supervise(std::stop_token stop) {
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, stop, [&] { return health_.state != LinkHealth::State::Online; });
        }
        // Counts within one outage, so a later loss starts again at the shortest delay.
        int failedAttempts = 0;
        while (!stop.stop_requested()) {
            {
                std::unique_lock lock(mutex_);
                // A refused host key waits for the user; every other outage for its time.
                const auto due = [&] {
                    return retryNow_ || (health_.state == LinkHealth::State::Offline &&
                                         std::chrono::steady_clock::now() >= health_.nextAttempt);
                };
                while (!due() && !stop.stop_requested()) {
                    if (health_.state == LinkHealth::State::Refused) {
                        changed_.wait(lock, stop, due);
                    } else {
                        changed_.wait_until(lock, stop, health_.nextAttempt, due);
                    }
                }
                if (stop.stop_requested()) return;
                retryNow_ = false;
                changeHealth(lock, LinkHealth::State::Connecting, health_.reason);
            }
            if (attempt(stop, failedAttempts)) break;
        }
    }
}

// Returns true when there is nothing left to retry: a connection was adopted or the link is
// closed. A refused key returns false, so supervise stays in its inner loop until RetryNow or a
// stop.
bool Link::attempt(const std::stop_token& stop, int& failedAttempts) {
    auto settings = settings_;
    settings.loginStart = std::chrono::steady_clock::now();
    // Close stops the supervisor, and through this token a login in progress as well.
    settings.cancel = stop;
    auto connection = Connection::Open(std::move(settings), [this](const support::Error& reason) { lost(reason); });
    std::unique_lock lock(mutex_);
    // The link was closed during the login. Close could not see this connection, as it was not yet
    // in connection_, so it is closed here.
    if (closed_) {
        lock.unlock();
        if (connection) (*connection)->Close();
        return true;
    }
    if (connection) {
        // The follows go over only once the last connection's thread has let go of them.
        auto previous = std::exchange(connection_, nullptr);
        lock.unlock();
        if (previous) previous->Close();
        lock.lock();
        // Close may have run while the lock was released, so closed_ has to be checked again
        // before the connection is stored.
        if (closed_) {
            lock.unlock();
            (*connection)->Close();
            return true;
        }
        adopt(lock, std::move(*connection));
        return true;
    }
    if (connection.error().hostKeyRefused) {
        changeHealth(lock, LinkHealth::State::Refused, connection.error().error.one_line());
        return false;
    }
    ++failedAttempts;
    changeHealth(lock, LinkHealth::State::Offline, connection.error().error.one_line());
    health_.nextAttempt = std::chrono::steady_clock::now() + retryDelay(failedAttempts);
    return false;
}

void Link::adopt(std::unique_lock<std::mutex>& lock, std::shared_ptr<Connection> connection) {
    connection_ = connection;
    std::erase_if(follows_, [](const std::shared_ptr<LogFollow>& follow) { return !follow->wanted(); });
    for (auto& follow : follows_) {
        // A follow not marked interrupted is left alone; the mark is cleared before Stream so that
        // a session ending later can set it again.
        if (!follow->interrupted) continue;
        follow->interrupted = false;
        (void)connection->Stream(follow);
    }
    ++health_.connections;
    changeHealth(lock, LinkHealth::State::Online, "");
}

std::future<CommandResult> Link::Run(std::string command, std::chrono::milliseconds silenceLimit,
                                     OutputLineSink onLine) {
    std::unique_lock lock(mutex_);
    if (closed_ || !health_.online() || !connection_) {
        std::promise<CommandResult> refused;
        const std::string why = closed_ ? std::string("connection closed") : "offline: " + health_.reason;
        refused.set_value(CommandResult{"", support::fail(why)});
        return refused.get_future();
    }
    // This copy keeps the connection alive if Close or attempt takes connection_ away once the
    // lock is released.
    auto connection = connection_;
    lock.unlock();
    return connection->Run(std::move(command), silenceLimit, std::move(onLine));
}

std::future<support::Result<void>> Link::Follow(std::shared_ptr<LogFollow> follow) {
    std::lock_guard lock(mutex_);
    if (!closed_) follows_.push_back(follow);
    if (closed_ || !connection_ || !health_.online()) {
        // A follow that arrives during an outage is kept although its future fails; the mark makes
        // adopt start it on the next connection.
        follow->interrupted = !closed_;
        std::promise<support::Result<void>> refused;
        refused.set_value(support::fail(closed_ ? std::string("connection closed") : "offline: " + health_.reason));
        return refused.get_future();
    }
    return connection_->Stream(std::move(follow));
}

LinkHealth Link::Health() const {
    std::lock_guard lock(mutex_);
    return health_;
}

void Link::RetryNow() {
    std::lock_guard lock(mutex_);
    if (health_.online() || health_.state == LinkHealth::State::Connecting) return;
    retryNow_ = true;
    changed_.notify_all();
}

void Link::Close() {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(mutex_);
        // Set first, so that lost ignores later reports and attempt adopts nothing more.
        closed_ = true;
        connection = std::move(connection_);
    }
    // Cancels an attempt under way, which then ends within moments.
    supervisor_.request_stop();
    // The stop request also wakes the supervisor's waits on changed_. A thread cannot join itself,
    // hence the check for a call from the supervisor.
    if (supervisor_.joinable() && supervisor_.get_id() != std::this_thread::get_id()) supervisor_.join();
    if (connection) connection->Close();
}

}  // namespace emberwick::sshclient::detail
