#include "cofferlens/src/app/jobs.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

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

void Jobs::stop_children(std::chrono::milliseconds grace) const {
    children_.stop_all(grace);
    // The workers now remove the locks their stopped children may have left; what is still
    // running after that is stopped without a second chance.
    const auto give_up = std::chrono::steady_clock::now() + cleanup_budget;
    while (running() > 0 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    children_.stop_all(std::chrono::milliseconds(0), restic::ChildSet::Role::cleanup);
}

}  // namespace cofferlens::app
