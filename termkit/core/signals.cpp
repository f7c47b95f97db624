/*
 * Splits signal work between handlers, which set flags and write to pipes, and ordinary code,
 * which collects the flags later. State for an emergency restore is prepared in advance in fixed
 * globals, so a handler needs no allocation or lock. install fills that state before any handler
 * can run, and uninstall puts the old handlers back before closing the pipes they write to. The
 * exit path runs at most once per installation, whether a fatal signal or a repeated termination
 * request triggers it.
 */
#include "termkit/core/signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace termkit::core::signals {
namespace {

constexpr std::array<int, 4> terminate_signals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array<int, 5> fatal_signals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Everything below is read by signal handlers; written only while no handler is installed.
char g_exit_bytes[512];
std::size_t g_exit_len = 0;
termios g_saved{};
int g_tty_fd = -1;
int g_out_fd = -1;
int g_out_flags = 0;
int g_pipe[2] = {-1, -1};
int g_terminate_pipe[2] = {-1, -1};
// Holds the signal number rather than a plain flag; take_pending leaves it set, so the request
// stays visible until the next install.
volatile sig_atomic_t g_terminate = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_suspend = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_restored = 0;
bool g_installed = false;

struct sigaction g_old_terminate[terminate_signals.size()];
struct sigaction g_old_fatal[fatal_signals.size()];
struct sigaction g_old_winch;
struct sigaction g_old_tstp;
struct sigaction g_old_cont;

// A handler can interrupt code that is about to read errno, so it is put back afterwards. A failed
// write is ignored: when the pipe is full, the bytes already in it wake the reader.
void poke(int fd) {
    int saved_errno = errno;
    char byte = 1;
    [[maybe_unused]] auto n = write(fd, &byte, 1);
    errno = saved_errno;
}

// Sets its guard first, so that a second signal arriving during the restore does not start it
// again. The exit bytes go out before the terminal settings and the descriptor flags are put back.
void restore_now() {
    if (g_restored) return;
    g_restored = 1;
    std::size_t done = 0;
    bool flushed = false;
    while (done < g_exit_len) {
        ssize_t n = write(g_out_fd, g_exit_bytes + done, g_exit_len - done);
        if (n < 0 && errno == EINTR) continue;
        // Output is non-blocking: a terminal that takes no more loses the frame, not the restore.
        if (n < 0 && errno == EAGAIN && !flushed) {
            // Throws away queued output once to make room for the exit bytes. If the terminal
            // still takes nothing, the next EAGAIN ends the loop, so a stuck terminal cannot keep
            // the process from dying.
            tcflush(g_out_fd, TCOFLUSH);
            flushed = true;
            continue;
        }
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    tcsetattr(g_tty_fd, TCSANOW, &g_saved);
    fcntl(g_out_fd, F_SETFL, g_out_flags);
}

void die_by(int sig) {
    restore_now();
    // With the default action back in place, raising the signal again lets the parent see a death
    // by that signal. The signal is blocked while its own handler runs, so it takes effect when
    // the handler returns.
    signal(sig, SIG_DFL);
    raise(sig);
}

// The first request only records itself and wakes both pipes, leaving time for an orderly stop.
// Any second one from the list, even of another kind, ends the process: SIGINT followed by SIGTERM
// dies by SIGTERM.
void on_terminate(int sig) {
    if (g_terminate) {  // the loop did not stop after the first one: leave now
        die_by(sig);
        return;
    }
    g_terminate = sig;
    poke(g_terminate_pipe[1]);
    poke(g_pipe[1]);
}

void on_winch(int) {
    g_resized = 1;
    poke(g_pipe[1]);
}

void on_tstp(int) {
    g_suspend = 1;
    poke(g_pipe[1]);
}

void on_cont(int) {
    g_continued = 1;
    poke(g_pipe[1]);
}

void on_fatal(int sig) { die_by(sig); }

void set_handler(int sig, void (*handler)(int), struct sigaction* old) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // Lets interrupted reads and writes resume instead of failing with EINTR in code that does not
    // expect it; waits such as poll still return early.
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, old);
}

}  // namespace

support::Result<void> install(int tty_fd, const termios& saved, int out_fd, int out_flags,
                              std::string_view exit_bytes) {
    if (g_installed) return support::fail("terminal session already active");
    // A crash can come while the cursor is hidden; showing it again is harmless in every case.
    constexpr std::string_view show_cursor = "\x1b[?25h";
    if (exit_bytes.size() + show_cursor.size() > sizeof g_exit_bytes) return support::fail("exit sequence too long");
    // Non-blocking ends keep a handler from hanging on a full pipe and let take_pending stop once
    // the pipe is empty. Close-on-exec keeps both ends out of programs that are started later.
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(support::errno_error(errno));
    if (pipe2(g_terminate_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // close may change errno, so the cause is saved before cleaning up.
        const int error = errno;
        close(g_pipe[0]);
        close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
        return std::unexpected(support::errno_error(error));
    }
    std::memcpy(g_exit_bytes, exit_bytes.data(), exit_bytes.size());
    std::memcpy(g_exit_bytes + exit_bytes.size(), show_cursor.data(), show_cursor.size());
    g_exit_len = exit_bytes.size() + show_cursor.size();
    g_saved = saved;
    g_tty_fd = tty_fd;
    g_out_fd = out_fd;
    g_out_flags = out_flags;
    g_terminate = 0;
    g_resized = 0;
    g_suspend = 0;
    g_continued = 0;
    g_restored = 0;
    // Handlers come last: from here on a signal may arrive at once and use everything set above.
    for (std::size_t i = 0; i < terminate_signals.size(); ++i)
        set_handler(terminate_signals[i], on_terminate, &g_old_terminate[i]);
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) set_handler(fatal_signals[i], on_fatal, &g_old_fatal[i]);
    set_handler(SIGWINCH, on_winch, &g_old_winch);
    set_handler(SIGTSTP, on_tstp, &g_old_tstp);
    set_handler(SIGCONT, on_cont, &g_old_cont);
    g_installed = true;
    return {};
}

void uninstall() {
    if (!g_installed) return;
    for (std::size_t i = 0; i < terminate_signals.size(); ++i)
        sigaction(terminate_signals[i], &g_old_terminate[i], nullptr);
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) sigaction(fatal_signals[i], &g_old_fatal[i], nullptr);
    sigaction(SIGWINCH, &g_old_winch, nullptr);
    sigaction(SIGTSTP, &g_old_tstp, nullptr);
    sigaction(SIGCONT, &g_old_cont, nullptr);
    for (int* fds : {g_pipe, g_terminate_pipe}) {
        close(fds[0]);
        close(fds[1]);
        fds[0] = fds[1] = -1;
    }
    g_installed = false;
}

bool installed() { return g_installed; }

Pending take_pending() {
    char scratch[64];
    // Stops on the error an empty non-blocking pipe gives, or at once when nothing is installed.
    // Draining comes before the flags are read, so a signal that lands after the drain leaves a
    // byte for the next wake-up.
    while (g_pipe[0] >= 0 && read(g_pipe[0], scratch, sizeof scratch) > 0) {}
    Pending p{static_cast<int>(g_terminate), g_resized != 0, g_suspend != 0, g_continued != 0};
    g_resized = 0;
    g_suspend = 0;
    g_continued = 0;
    return p;
}

int wake_fd() { return g_pipe[0]; }

int terminate_fd() { return g_terminate_pipe[0]; }

int terminate_signal() { return static_cast<int>(g_terminate); }

void stop_process() {
    struct sigaction ours {};
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    // The installed handler would only set a flag, so the default action has to be in place for
    // the stop to happen; the current one is saved in ours.
    sigaction(SIGTSTP, &fallback, &ours);
    // To the whole process group, as the terminal's own Ctrl-Z would: a script that runs the
    // program stops with it, so that its shell takes the terminal back. The default action stops
    // every thread here; kill returns once SIGCONT came.
    kill(0, SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    // on_cont has run by the time the process resumes, so its flag is dropped here. Its byte stays
    // in the pipe, and the loop may wake once with nothing to report.
    g_continued = 0;
}

}  // namespace termkit::core::signals
