/*
 * Takes a target from a bare host name to an authenticated libssh session, or to an error that
 * says what stopped it. The steps run in a fixed order: dial, configure, key exchange, host-key
 * check, authentication; nothing is offered to the server as a login until its key has been
 * accepted. Once dialled, the socket belongs to the session's deleter, so an early return closes
 * it. From then on a second thread watches the deadline and the cancel token and breaks the socket
 * to end a blocked step, and the errors of the network steps are routed through it so that the
 * real cause is reported.
 */
#include "emberwick/internal/sshclient/handshake.hpp"

#include <fcntl.h>
#include <libssh/callbacks.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "emberwick/internal/sshclient/known_hosts.hpp"

namespace emberwick::sshclient {
namespace {

// Installed as libssh's log callback, it takes the place of the default output to stderr and
// discards each message.
void dropLogMessage(int, const char*, const char*, void*) {}

// "[::1]" becomes "::1": the resolver takes an IPv6 literal only without brackets, and the
// known_hosts name is built from the bare form too.
std::string withoutBrackets(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

// How often a dial looks whether it was cancelled.
constexpr std::chrono::milliseconds kCancelCheck{100};

// connect() with a time-out: the kernel's own waits for a host that drops packets for minutes.
bool connectWithin(int fd, const sockaddr* address, socklen_t length, std::chrono::milliseconds patience,
                   const std::stop_token& cancel) {
    // The original flags are kept because the last line puts them back: libssh is to get a
    // blocking socket. The failing paths leave the socket non-blocking, which does no harm as the
    // caller closes it.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    if (connect(fd, address, length) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect that has begun; any other
        // error is final. A connect that succeeds at once skips the wait.
        if (errno != EINPROGRESS) return false;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        int ready = 0;
        // The wait is cut into polls of at most 100 ms so that a cancel is noticed within about
        // that time. Failures are reported through errno, which the caller reads, so the time-out
        // and the cancel set it themselves.
        while (ready == 0 && std::chrono::steady_clock::now() < deadline) {
            if (cancel.stop_requested()) {
                errno = ECANCELED;
                return false;
            }
            pollfd p{fd, POLLOUT, 0};
            ready = poll(&p, 1, static_cast<int>(kCancelCheck.count()));
        }
        if (ready == 0) errno = ETIMEDOUT;
        if (ready <= 0) return false;
        // A writable socket only means that the attempt has ended. SO_ERROR holds how it ended,
        // and is copied to errno for the caller.
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return false;
        if (error != 0) {
            errno = error;
            return false;
        }
    }
    return fcntl(fd, F_SETFL, flags) == 0;
}

// Tries the addresses in the resolver's order and returns the first socket that connects; the
// caller then owns it. When none does, the error is that of the last address tried, and
// EHOSTUNREACH stands only for an empty list.
support::Result<int> dialTcp(const std::string& host, int port, const std::stop_token& cancel) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) return support::fail("lookup " + host + ": " + gai_strerror(rc));
    int lastError = EHOSTUNREACH;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        if (connectWithin(fd, a->ai_addr, a->ai_addrlen, kReplyTimeout, cancel)) {
            freeaddrinfo(found);
            return fd;
        }
        // Read before close(), which may overwrite errno.
        lastError = errno;
        close(fd);
    }
    freeaddrinfo(found);
    return support::fail(support::errno_error(lastError));
}

// What a dial yields: a connected socket and, for a host behind a jump, the relay at its other
// end. `jump` stays null for a direct connection; otherwise it has to live as long as the socket
// is in use, since destroying it kills the relay.
struct Dialled {
    int socket = -1;
    std::shared_ptr<JumpTransport> jump;
};

// Either connects by itself or starts a relay. With a relay, success only means that the ssh
// process was started: whether the host can be reached shows later, in the handshake.
support::Result<Dialled> dial(const ConnectSettings& settings, const std::string& host) {
    if (!settings.proxyJump) {
        auto fd = dialTcp(host, settings.port, settings.cancel);
        if (!fd) return support::fail(fd.error());
        return Dialled{.socket = *fd};
    }
    auto relay = JumpTransport::start(*settings.proxyJump, host, settings.port, settings.sshDir + "/config");
    if (!relay) return support::fail(relay.error());
    std::shared_ptr<JumpTransport> jump = std::move(*relay);
    // The socket is taken out first, as `jump` is moved from in the next statement. From here the
    // relay no longer closes it.
    const int socket = jump->takeSocket();
    return Dialled{.socket = socket, .jump = std::move(jump)};
}

// libssh reads `value` through an untyped pointer, so it must point to exactly the type the option
// expects, for example unsigned int for the port and long for the time-out. The compiler cannot
// check this.
support::Result<void> setOption(ssh_session session, ssh_options_e option, const void* value) {
    if (ssh_options_set(session, option, value) != SSH_OK) return support::fail(ssh_get_error(session));
    return {};
}

support::Result<void> configure(ssh_session session, const ConnectSettings& settings, const std::string& host) {
    const int verbosity = SSH_LOG_NOLOG;
    const bool processConfig = false;
    const unsigned int port = static_cast<unsigned int>(settings.port);
    const std::string knownHosts = settings.sshDir + "/known_hosts";
    // Bounds every wait of libssh's blocking calls, which otherwise wait forever for a server
    // that stops answering (one that dropped a login after too many refused keys, for one).
    const long timeoutSeconds = kReplyTimeout.count();
    // Stops at the first option libssh refuses. Turning off PROCESS_CONFIG keeps libssh from
    // applying OpenSSH configuration files over these values, and /dev/null leaves it no
    // system-wide known_hosts.
    for (const auto& [option, value] : std::initializer_list<std::pair<ssh_options_e, const void*>>{
             {SSH_OPTIONS_LOG_VERBOSITY, &verbosity},
             {SSH_OPTIONS_TIMEOUT, &timeoutSeconds},
             {SSH_OPTIONS_PROCESS_CONFIG, &processConfig},
             {SSH_OPTIONS_HOST, host.c_str()},
             {SSH_OPTIONS_PORT, &port},
             {SSH_OPTIONS_USER, settings.user.c_str()},
             {SSH_OPTIONS_SSH_DIR, settings.sshDir.c_str()},
             {SSH_OPTIONS_KNOWNHOSTS, knownHosts.c_str()},
             {SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null"},
         }) {
        if (auto ok = setOption(session, option, value); !ok) return ok;
    }
    return {};
}

// Needs a finished key exchange, since the key comes from the session. The lookup is done by
// verifyHostKey, not by libssh; the key is only lent to it and is freed here whatever the verdict.
support::Result<void> checkHostKey(ssh_session session, const ConnectSettings& settings, const std::string& host) {
    ssh_key serverKey = nullptr;
    if (ssh_get_server_publickey(session, &serverKey) != SSH_OK) return support::fail(ssh_get_error(session));
    auto verified = verifyHostKey(settings.sshDir + "/known_hosts", host, settings.port, serverKey);
    ssh_key_free(serverKey);
    return verified;
}

// Tries the methods in the plan's order until one is accepted. An empty plan goes straight to the
// failure, whose text also lists the methods that were skipped beforehand and why.
support::Result<void> authenticate(ssh_session session, const AuthPlan& plan) {
    for (const auto& method : plan.methods) {
        int rc = SSH_AUTH_DENIED;
        if (const auto* agent = std::get_if<AgentMethod>(&method)) {
            if (auto ok = setOption(session, SSH_OPTIONS_IDENTITY_AGENT, agent->socketPath.c_str()); !ok) return ok;
            rc = ssh_userauth_agent(session, nullptr);
        } else {
            rc = ssh_userauth_publickey(session, nullptr, std::get<KeyMethod>(method).key.get());
        }
        if (rc == SSH_AUTH_SUCCESS) return {};
        // Only SSH_AUTH_ERROR ends the loop, as it means the exchange itself failed. A refusal, or
        // a partial success, moves on to the next method.
        if (rc == SSH_AUTH_ERROR) return support::fail(ssh_get_error(session));
    }
    std::string reason = std::string("unable to authenticate: ") + ssh_get_error(session);
    for (const auto& skipped : plan.skipped) reason += " (not tried: " + skipped.one_line() + ")";
    return support::fail(reason);
}

// Shuts the socket down when the login runs past its deadline, or is cancelled: each of
// libssh's waits is bounded, but a server that answers every step just in time would hold the
// login longer. libssh's blocking call then fails at once on the dead socket.
class LoginWatchdog {
public:
    // The thread sleeps until one of three things happens: its own stop request, the deadline, or
    // the cancel. The caller must keep the socket open until this object is destroyed, or the
    // shutdown could hit a reused descriptor number.
    LoginWatchdog(int socket, std::chrono::steady_clock::time_point deadline, std::chrono::seconds budget,
                  std::stop_token cancel)
        : budget_(budget), thread_([this, socket, deadline, cancel](std::stop_token stop) {
              // The mutex guards no data; the condition variable merely needs one. The state
              // waited for lives in the two stop tokens.
              std::mutex mutex;
              std::condition_variable_any done;
              const std::stop_callback onCancel(cancel, [&] { done.notify_all(); });
              std::unique_lock lock(mutex);
              (void)done.wait_until(lock, stop, deadline, [&] { return cancel.stop_requested(); });
              // The destructor of the jthread asked for the stop, so the login ended by itself and
              // its socket must be left alone.
              if (stop.stop_requested()) return;
              // Both flags are set before the shutdown, because the login thread may ask for the
              // reason as soon as its blocked call fails. A cancel takes precedence over a
              // deadline passed at the same time.
              cancelled_ = cancel.stop_requested();
              expired_ = !cancelled_;
              shutdown(socket, SHUT_RDWR);
          }) {}

    // The login's own failure, or the deadline's or the cancel's when that is what ended it.
    support::Error failure(support::Error cause) const {
        if (cancelled_) return support::Error("cancelled");
        if (!expired_) return cause;
        return support::wrap("the login did not finish within " + std::to_string(budget_.count()) + " s",
                             std::move(cause));
    }

private:
    std::chrono::seconds budget_;
    std::atomic<bool> expired_ = false;
    std::atomic<bool> cancelled_ = false;
    // Declared last: it starts after the flags it writes exist, and is stopped and joined before
    // they go.
    std::jthread thread_;
};

}  // namespace

// The disconnect may still send a message, so the socket is closed last. The relay goes after
// that, when the deleter's own members are destroyed and no one else shares it.
void SessionDeleter::operator()(ssh_session session) const {
    ssh_disconnect(session);
    ssh_free(session);
    if (socket >= 0) close(socket);
}

// Initialisation is done once for the process, while the level and the callback are set at each
// call.
void silenceLibsshLogging() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { ssh_init(); });
    ssh_set_log_level(SSH_LOG_NOLOG);
    ssh_set_log_callback(dropLogMessage);
}

std::expected<SessionHandle, LoginFailure> openSession(const ConnectSettings& settings) {
    const auto failed = [](support::Error error) { return std::unexpected(LoginFailure{std::move(error)}); };
    const std::string host = withoutBrackets(settings.host);
    SessionHandle session(ssh_new());
    if (!session) return failed(support::Error("cannot create an SSH session"));
    // Dialling first keeps libssh from reading a user out of a host part that holds an "@".
    const auto fd = dial(settings, host);
    if (!fd) return failed(fd.error());
    auto& deleter = session.get_deleter();
    // From here each return path closes the socket and lets go of the relay through the session
    // handle.
    deleter.socket = fd->socket;
    deleter.jump = fd->jump;
    // The budget counts from `loginStart`, not from here: if 6 of 20 seconds are gone, 14 remain.
    // Being declared after `session`, the watchdog is joined before a failed session closes its
    // socket.
    const LoginWatchdog watchdog(fd->socket, settings.loginStart + settings.loginBudget, settings.loginBudget,
                                 settings.cancel);
    // What the relay said is the reason a login through a jump failed, unless the user quit.
    const auto reason = [&](support::Error cause) {
        auto error = watchdog.failure(std::move(cause));
        if (!fd->jump || settings.cancel.stop_requested()) return error;
        return fd->jump->explain(std::move(error));
    };
    auto configured = configure(session.get(), settings, host);
    if (configured) configured = setOption(session.get(), SSH_OPTIONS_FD, &fd->socket);
    // These errors come from setting options locally, so neither the watchdog nor the relay has
    // anything to add.
    if (!configured) return failed(configured.error());
    if (ssh_connect(session.get()) != SSH_OK) return failed(reason(support::Error(ssh_get_error(session.get()))));
    // Any failure of the check sets hostKeyRefused, an unreadable known_hosts included, and its
    // own text is reported unchanged.
    if (auto ok = checkHostKey(session.get(), settings, host); !ok) {
        return std::unexpected(LoginFailure{ok.error(), true});
    }
    if (auto ok = authenticate(session.get(), settings.auth); !ok) return failed(reason(ok.error()));
    return session;
}

}  // namespace emberwick::sshclient
