#include "tests/support/tmux_screen.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <regex>
#include <stdexcept>

#include "tests/support/read_only_mount.hpp"

namespace fixtures {

TmuxScreen::TmuxScreen(const std::string& command, int width, int height, const std::map<std::string, std::string>& env)
    : dir_("tmux") {
    socket_ = dir_ / "socket";
    const std::string conf = dir_ / "tmux.conf";
    // remain-on-exit keeps the pane (and its exit status) after the command ends.
    write_file(conf,
               "set -g remain-on-exit on\nset -g default-terminal screen-256color\nset -g status off\n"
               "set -g escape-time 0\n");
    std::vector<std::string> args = {"-f",     conf, "new-session",         "-d", "-s",
                                     session_, "-x", std::to_string(width), "-y", std::to_string(height)};
    for (const auto& [k, v] : env) {
        args.push_back("-e");
        args.push_back(k + "=" + v);
    }
    // tmux 3.3 sometimes misses the child's exit (the pane stays "dead" without a status) and may
    // blank a pane whose command has ended, so the pane's shell writes the status to a file and
    // then keeps the pane alive, showing exactly what the command left on the screen.
    status_file_ = dir_ / "status";
    // tmux gives a new pane the PATH of the client that made it, whatever -e says, so PATH is
    // set in the pane's shell.
    std::string path;
    if (const auto it = env.find("PATH"); it != env.end())
        path = "PATH=" + shell_words({it->second}) + "; export PATH; ";
    args.push_back(path + "(" + command + "); s=$?; echo $s > " + status_file_ + ".tmp; mv " + status_file_ + ".tmp " +
                   status_file_ + "; exec sleep 86400");
    tmux(args);
    // The tmux server detaches from this process; this watchdog ends it should the test die
    // without running the destructor.
    watchdog_ = BackgroundProcess({"sh", "-c",
                                   "trap 'tmux -S " + socket_ +
                                       " kill-server; exit 0' TERM; "
                                       "while :; do sleep 1; done"},
                                  {}, dir_ / "watchdog.log");
}

TmuxScreen::~TmuxScreen() { run({"tmux", "-S", socket_, "kill-server"}); }

std::string TmuxScreen::tmux(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"tmux", "-S", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_ok(argv, {.env = {{"TMUX", ""}}});
}

void TmuxScreen::send_keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> args = {"send-keys", "-t", session_};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
}

void TmuxScreen::paste(const std::string& text) const {
    tmux({"set-buffer", "--", text});
    tmux({"paste-buffer", "-p", "-d", "-t", session_});
}

std::string TmuxScreen::capture() const { return tmux({"capture-pane", "-p", "-t", session_}); }

std::string TmuxScreen::capture_escapes() const { return tmux({"capture-pane", "-p", "-e", "-t", session_}); }

std::optional<std::string> TmuxScreen::wait_for(const std::string& regex, std::chrono::milliseconds timeout) const {
    const std::regex re(regex);
    // A capture can fall between the parts of one frame's output, half new frame and half old:
    // only a match that the next capture shows unchanged counts.
    std::string matched;
    if (wait_until(
            [&] {
                const std::string now = capture();
                if (!matched.empty() && now == matched) return true;
                matched = std::regex_search(now, re) ? now : std::string();
                return false;
            },
            timeout))
        return matched;
    return std::nullopt;
}

std::optional<int> TmuxScreen::exit_status() const {
    if (!std::filesystem::exists(status_file_)) return std::nullopt;
    const std::string out = read_file(status_file_);
    int status = 0;
    const auto [end, ec] = std::from_chars(out.data(), out.data() + out.size(), status);
    if (ec != std::errc{}) return std::nullopt;
    return status;
}

std::optional<int> TmuxScreen::wait_exit(std::chrono::milliseconds timeout) const {
    std::optional<int> status;
    wait_until([&] { return (status = exit_status()).has_value(); }, timeout);
    return status;
}

void TmuxScreen::resize(int width, int height) const {
    tmux({"resize-window", "-t", session_, "-x", std::to_string(width), "-y", std::to_string(height)});
}

int TmuxScreen::pane_pid() const { return std::stoi(tmux({"display-message", "-p", "-t", session_, "#{pane_pid}"})); }

bool TmuxScreen::alternate_on() const {
    return tmux({"display-message", "-p", "-t", session_, "#{alternate_on}"}).rfind("1", 0) == 0;
}

bool TmuxScreen::cursor_visible() const {
    return tmux({"display-message", "-p", "-t", session_, "#{cursor_flag}"}).rfind("1", 0) == 0;
}

std::string row_with(const std::string& screen, const std::string& needle) {
    std::size_t start = 0;
    while (start <= screen.size()) {
        const std::size_t end = std::min(screen.find('\n', start), screen.size());
        const std::string row = screen.substr(start, end - start);
        if (row.find(needle) != std::string::npos) return row;
        start = end + 1;
    }
    return "";
}

}  // namespace fixtures
