#pragma once
// Worker threads of the browser and the restic children they start.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace cofferlens::app {

class Jobs {
public:
    // Runs `work` on a detached thread of its own. A thread that cannot be started ends the
    // program: the browser has no way to go on without its workers.
    void spawn(std::function<void()> work);

    // Workers that have not finished yet.
    int running() const { return running_->load(); }

    // Kills every running restic child with SIGKILL and reaps it, then waits for the workers
    // to notice; gives up after `budget`.
    void kill_children(std::chrono::milliseconds budget) const;

private:
    std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace cofferlens::app
