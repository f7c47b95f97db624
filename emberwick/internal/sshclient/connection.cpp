/*
 * Serves one SSH connection from a thread of its own, which alone uses the libssh session once it
 * is open. Open starts that thread and waits for the outcome of the login; serve then repeats
 * taking requests, advancing tasks and polling. Run and Stream queue a request under mutex_, wake
 * the loop through an eventfd and return a future. When the loop ends, shutDown records the reason
 * and empties the queue under one lock, so that each request still open is answered with that
 * reason and later ones are refused at once.
 */
#include "emberwick/internal/sshclient/connection.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

// ssh_send_keepalive is declared with the server API but works on either side.
#include <libssh/server.h>

#include <chrono>
#include <cstdint>

#include "emberwick/internal/sshclient/command_task.hpp"
#include "emberwick/internal/sshclient/stream_task.hpp"

namespace emberwick::sshclient::detail {
namespace {

// Lost wake-ups only delay; this bounds the delay.
constexpr int kPollTimeoutMs = 500;

// sshd answers every keep-alive; a server that is stopped or cut off answers nothing, while
// the TCP connection looks fine for many minutes.
constexpr auto kKeepAliveInterval = std::chrono::seconds(5);
// Together with the interval this gives 3 x 5 s = 15 s of silence before serve gives the link up.
constexpr int kUnansweredKeepAlives = 3;

// Milliseconds since anything arrived on the socket, from the kernel's own bookkeeping.
std::optional<std::uint32_t> millisecondsSinceLastData(int socket) {
    tcp_info info{};
    socklen_t size = sizeof info;
    // Without this figure serve skips its silence check for the round and relies on what libssh
    // reports.
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return std::nullopt;
    return info.tcpi_last_data_recv;
}

int clearWakeFd(socket_t fd, int, void*) {
    std::uint64_t count = 0;
    // Reading sets the eventfd counter back to zero, so several wake-ups collapse into one. Left
    // unread, the descriptor would stay readable and the poll would return at once every time.
    [[maybe_unused]] const auto n = read(fd, &count, sizeof count);
    return 0;
}

struct EventDeleter {
    void operator()(ssh_event event) const { ssh_event_free(event); }
};

}  // namespace

Connection::Waker::~Waker() {
    if (fd >= 0) close(fd);
}

void Connection::Waker::wake() const {
    const std::uint64_t one = 1;
    // A write can fail only for a full counter while the descriptor is valid, and then it is
    // readable anyway, so the result does not matter.
    [[maybe_unused]] const auto n = write(fd, &one, sizeof one);
}

Connection::Connection() : waker_(std::make_shared<Waker>(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))) {}

Connection::~Connection() { Close(); }

std::expected<std::shared_ptr<Connection>, LoginFailure> Connection::Open(ConnectSettings settings,
                                                                          LostHandler onLost) {
    std::shared_ptr<Connection> connection(new Connection());
    if (connection->waker_->fd < 0)
        return std::unexpected(LoginFailure{support::wrap("eventfd", support::errno_error(errno))});
    // Set before the thread starts, so the I/O thread can read it without the lock.
    connection->onLost_ = std::move(onLost);
    std::promise<std::optional<LoginFailure>> ready;
    auto readyResult = ready.get_future();
    // The thread gets a plain pointer and does not keep the connection alive. The destructor must
    // therefore join it, which it does through Close.
    connection->thread_ = std::thread(&Connection::main, connection.get(), std::move(settings), std::move(ready));
    auto failure = readyResult.get();
    if (failure) {
        connection->thread_.join();
        return std::unexpected(std::move(*failure));
    }
    return connection;
}

void Connection::main(ConnectSettings settings, std::promise<std::optional<LoginFailure>> ready) {
    silenceLibsshLogging();
    auto session = openSession(settings);
    settings.auth = {};  // this copy of the keys is no longer needed in memory
    if (!session) {
        {
            std::lock_guard lock(mutex_);
            closedBecause_ = session.error().error;
        }
        ready.set_value(std::move(session.error()));
        return;
    }
    // From here on many channels share this thread, so a call that cannot proceed must return
    // instead of holding up the others.
    ssh_set_blocking(session->get(), 0);
    ready.set_value(std::nullopt);
    // All tasks are destroyed before serve returns, and the session is freed only after that. A
    // channel must not outlive its session.
    serve(session->get(), session->get_deleter().socket);
}

void Connection::serve(ssh_session session, int socket) {
    std::unique_ptr<ssh_event_struct, EventDeleter> event(ssh_event_new());
    // The two steps are remembered separately, so that the cleanup at the end undoes just those
    // that succeeded.
    const bool watching = event && ssh_event_add_session(event.get(), session) == SSH_OK;
    const bool wakeable = watching && ssh_event_add_fd(event.get(), waker_->fd, POLLIN, clearWakeFd, nullptr) == SSH_OK;
    support::Error reason("connection closed");
    if (!wakeable) {
        reason = support::Error("cannot watch the SSH connection");
    } else {
        auto lastKeepAlive = std::chrono::steady_clock::now();
        while (takeRequests(session)) {
            // Advancing before the poll lets tasks just taken send their opening request now
            // rather than after a wait of up to 500 ms. The second call below handles what the
            // poll brought in.
            advanceTasks(session);
            const int rc = ssh_event_dopoll(event.get(), kPollTimeoutMs);
            if (rc == SSH_ERROR || !ssh_is_connected(session)) {
                reason = support::Error(std::string("connection lost: ") + ssh_get_error(session));
                break;
            }
            advanceTasks(session);
            if (std::chrono::steady_clock::now() - lastKeepAlive >= kKeepAliveInterval) {
                ssh_send_keepalive(session);
                lastKeepAlive = std::chrono::steady_clock::now();
            }
            const auto silent = millisecondsSinceLastData(socket);
            constexpr auto deadAfter = kKeepAliveInterval * kUnansweredKeepAlives;
            // Any data from the server restarts this count, not only keep-alive answers. At
            // exactly 15000 ms the link still counts as alive; above that it is given up.
            if (silent && std::chrono::milliseconds(*silent) > deadAfter) {
                reason = support::Error("connection lost: the server did not answer for " +
                                        std::to_string(deadAfter.count()) + " s");
                break;
            }
        }
    }
    bool closed = false;
    {
        // The flag is copied so that the handler runs without the lock. A handler that submits a
        // request or calls Close would otherwise block on mutex_.
        std::lock_guard lock(mutex_);
        closed = closing_;
    }
    // Told before the sessions fail, so that whoever sees a failure also sees the link down.
    if (!closed && onLost_) onLost_(reason);
    shutDown(reason);
    // ssh_event_free does not release the handler of an added fd; the session gets its own
    // poll context back before it is freed.
    if (wakeable) ssh_event_remove_fd(event.get(), waker_->fd);
    if (watching) ssh_event_remove_session(event.get(), session);
}

bool Connection::takeRequests(ssh_session session) {
    std::deque<Request> taken;
    {
        std::lock_guard lock(mutex_);
        // Requests still queued at this point stay there, and shutDown refuses them.
        if (closing_) return false;
        // Swapping keeps the lock short; the tasks are built after it is released.
        taken.swap(requests_);
    }
    for (auto& request : taken) {
        if (auto* stream = std::get_if<StreamRequest>(&request)) {
            streams_.push_back(std::make_unique<StreamTask>(
                session, std::move(stream->follow), [waker = waker_] { waker->wake(); }, std::move(stream->reply)));
        } else {
            waiting_.push_back(std::move(std::get<CommandRequest>(request)));
        }
    }
    // Only commands wait for a free place; streams start at once. With 8 commands running and 3
    // waiting, one that ends lets the oldest waiting one in on the next round.
    while (!waiting_.empty() && commands_.size() < kMaxCommandChannels) {
        auto& next = waiting_.front();
        commands_.push_back(std::make_unique<CommandTask>(session, std::move(next.command), next.silenceLimit,
                                                          std::move(next.onLine), std::move(next.reply)));
        waiting_.pop_front();
    }
    return true;
}

void Connection::advanceTasks(ssh_session session) {
    // Collected first and started after the sweep, because adding to streams_ while erase_if walks
    // it could invalidate its iterators.
    std::vector<std::shared_ptr<LogFollow>> rotated;
    std::erase_if(streams_, [&](const std::unique_ptr<StreamTask>& task) {
        // The count includes the task itself, so more than 1 means that another session exists and
        // a refused open may be tried again.
        if (task->advance(streams_.size() + commands_.size() > 1)) return false;
        if (task->again()) rotated.push_back(task->follow());
        return true;
    });
    std::erase_if(commands_, [this](const std::unique_ptr<CommandTask>& task) {
        return !task->advance(streams_.size() + commands_.size() > 1);
    });
    // The follow of a rotated log goes on in a session of its own; no one waits for its start.
    for (auto& follow : rotated) {
        streams_.push_back(std::make_unique<StreamTask>(
            session, std::move(follow), [waker = waker_] { waker->wake(); }, std::promise<support::Result<void>>()));
    }
}

void Connection::shutDown(const support::Error& reason) {
    std::deque<Request> refused;
    {
        std::lock_guard lock(mutex_);
        // Set in the same locked step that empties the queue. A request arriving earlier is in
        // refused, and a later one is turned away by submit, so none is left without an answer.
        if (!closedBecause_) closedBecause_ = reason;
        refused.swap(requests_);
    }
    // Each task delivers its result first; clearing the list then destroys it while the session
    // still exists.
    for (auto& task : streams_) task->abandon(reason);
    streams_.clear();
    for (auto& task : commands_) task->abandon(reason);
    commands_.clear();
    for (auto& request : waiting_) request.reply.set_value(CommandResult{"", support::fail(reason)});
    waiting_.clear();
    for (auto& request : refused) refuse(request, reason);
}

void Connection::refuse(Request& request, const support::Error& reason) {
    if (auto* stream = std::get_if<StreamRequest>(&request)) {
        // Never started here: the next connection may take it on.
        stream->follow->interrupted = true;
        // Health and the interrupted mark are set before the reply, so a caller woken by the reply
        // already sees both.
        stream->follow->target.status->update([&](StreamHealth& health) {
            health.state = StreamHealth::State::Ended;
            health.reason = reason.one_line();
        });
        stream->reply.set_value(support::fail(reason));
    } else {
        std::get<CommandRequest>(request).reply.set_value(CommandResult{"", support::fail(reason)});
    }
}

void Connection::submit(Request request) {
    std::unique_lock lock(mutex_);
    if (closedBecause_ || closing_) {
        // After Close there can be a moment when closing_ is set but no reason is recorded yet,
        // hence the default text.
        const auto reason = closedBecause_.value_or(support::Error("connection closed"));
        // The reason is a copy, so the lock can go before refuse updates the status and wakes the
        // waiting caller.
        lock.unlock();
        refuse(request, reason);
        return;
    }
    requests_.push_back(std::move(request));
    lock.unlock();
    Wake();
}

std::future<CommandResult> Connection::Run(std::string command, std::chrono::milliseconds silenceLimit,
                                           OutputLineSink onLine) {
    Request request = CommandRequest{std::move(command), silenceLimit, std::move(onLine), {}};
    // The future must be taken before the request is moved away, since its promise goes along and
    // may be answered at once.
    auto result = std::get<CommandRequest>(request).reply.get_future();
    submit(std::move(request));
    return result;
}

std::future<support::Result<void>> Connection::Stream(std::shared_ptr<LogFollow> follow) {
    Request request = StreamRequest{std::move(follow), {}};
    auto result = std::get<StreamRequest>(request).reply.get_future();
    submit(std::move(request));
    return result;
}

void Connection::Wake() { waker_->wake(); }

void Connection::Close() {
    {
        std::lock_guard lock(mutex_);
        // Set before the wake-up, so the woken loop finds it in takeRequests. If the loop is busy,
        // the eventfd stays readable and ends its next poll at once.
        closing_ = true;
    }
    Wake();
    // A thread cannot join itself, so a Close from the I/O thread, as from the lost handler, only
    // sets the flag and leaves the join to a later call.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace emberwick::sshclient::detail
