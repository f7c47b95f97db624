#include "cofferlens/src/app/jobs.hpp"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace cofferlens::app {
namespace {

// Children of this process whose command name is "restic", read from /proc/PID/stat
// ("pid (comm) state ppid ..."; the name may itself hold spaces and parentheses).
std::vector<pid_t> restic_children() {
    std::vector<pid_t> out;
    const pid_t self = getpid();
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(it->path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        if (stat.substr(open + 1, close - open - 1) != "restic") continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        long ppid = 0;
        if (rest >> state >> ppid && ppid == self) out.push_back(std::stoi(name));
    }
    return out;
}

}  // namespace

void Jobs::spawn(std::function<void()> work) {
    running_->fetch_add(1);
    try {
        std::thread([running = running_, work = std::move(work)] {
            work();
            running->fetch_sub(1);
        }).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "cofferlens: cannot start a worker thread: %s\n", e.what());
        std::abort();
    }
}

void Jobs::kill_children(std::chrono::milliseconds budget) const {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    while (true) {
        const auto children = restic_children();
        for (const pid_t pid : children) {
            kill(pid, SIGKILL);
            // Not waiting here keeps the whole stop within the budget; a child that has not
            // died yet is reaped on a later round. The worker may be waiting for the same child:
            // whichever wait comes first reaps it, the other sees ECHILD.
            waitpid(pid, nullptr, WNOHANG);
        }
        if ((children.empty() && running() == 0) || std::chrono::steady_clock::now() >= deadline) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace cofferlens::app
