#pragma once
// The I/O thread that owns the libssh session, its event loop and every channel. Other
// threads hand it requests through a queue and an eventfd, and get futures back.

#include <chrono>
#include <deque>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "emberwick/internal/sshclient/client.hpp"
#include "emberwick/internal/sshclient/handshake.hpp"
#include "emberwick/internal/sshclient/log_follow.hpp"
#include "support/result.hpp"

namespace emberwick::sshclient::detail {

class CommandTask;
class StreamTask;

class Connection {
public:
    // sshd allows 10 sessions per connection; this leaves room for the log stream.
    static constexpr std::size_t kMaxCommandChannels = 8;

    // Called on the I/O thread when the connection is lost (not when Close ends it), before the
    // sessions still open fail.
    using LostHandler = std::function<void(const support::Error& reason)>;

    // Dials, checks and authenticates on a new I/O thread; returns once that is done.
    static std::expected<std::shared_ptr<Connection>, LoginFailure> Open(ConnectSettings settings,
                                                                         LostHandler onLost = {});

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Fails the command when it writes nothing for silenceLimit; onLine (may be empty) sees
    // each output line as it arrives.
    std::future<CommandResult> Run(std::string command, std::chrono::milliseconds silenceLimit, OutputLineSink onLine);
    // Ready once the remote command runs; its lines go to the follow's queue until its stop.
    std::future<support::Result<void>> Stream(std::shared_ptr<LogFollow> follow);
    // Ends every session and the connection, then the thread. Idempotent.
    void Close();

private:
    struct CommandRequest {
        std::string command;
        std::chrono::milliseconds silenceLimit;
        OutputLineSink onLine;
        std::promise<CommandResult> reply;
    };
    struct StreamRequest {
        std::shared_ptr<LogFollow> follow;
        std::promise<support::Result<void>> reply;
    };
    // The eventfd that wakes the I/O thread; shared with the wake-ups handed to line queues,
    // which may outlive the connection.
    struct Waker {
        int fd;
        explicit Waker(int fd) : fd(fd) {}
        Waker(const Waker&) = delete;
        Waker& operator=(const Waker&) = delete;
        ~Waker();
        void wake() const;
    };
    using Request = std::variant<CommandRequest, StreamRequest>;

    Connection();
    void main(ConnectSettings settings, std::promise<std::optional<LoginFailure>> ready);
    // Runs the session until Close or until the link is lost (keep-alives unanswered).
    void serve(ssh_session session, int socket);
    // Starts what the queue holds, within the channel limit. False once Close was called.
    bool takeRequests(ssh_session session);
    void advanceTasks(ssh_session session);
    void shutDown(const support::Error& reason);
    static void refuse(Request& request, const support::Error& reason);
    // Makes the I/O thread look at its requests and channels again.
    void Wake();
    // Queues the request for the I/O thread, or refuses it at once when the connection is closing.
    void submit(Request request);

    std::shared_ptr<Waker> waker_;
    std::thread thread_;
    LostHandler onLost_;

    std::mutex mutex_;
    std::deque<Request> requests_;
    bool closing_ = false;
    std::optional<support::Error> closedBecause_;  // set once the connection no longer serves

    // Owned by the I/O thread.
    std::vector<std::unique_ptr<CommandTask>> commands_;
    std::vector<std::unique_ptr<StreamTask>> streams_;
    std::deque<CommandRequest> waiting_;  // over the channel limit
};

}  // namespace emberwick::sshclient::detail
