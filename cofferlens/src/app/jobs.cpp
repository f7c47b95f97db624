#include "cofferlens/src/app/jobs.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "cofferlens/src/restic/runner.hpp"

namespace cofferlens::app {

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
        // A worker may still start a child after a round, so rounds go on while any runs.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        restic::kill_running_children(std::max(left, std::chrono::milliseconds(0)));
        if (running() == 0 || std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace cofferlens::app
