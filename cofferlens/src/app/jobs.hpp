#pragma once
// Worker threads of the browser and the restic children they start.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "cofferlens/src/restic/child_set.hpp"

namespace cofferlens::app {

class Jobs {
public:
    // Runs `work` on a detached thread of its own. A thread that cannot be started ends the
    // program: the browser has no way to go on without its workers.
    void spawn(std::function<void()> work);

    // Workers that have not finished yet.
    int running() const { return running_->load(); }

    // The restic children the workers start; pass it to every restic call.
    const restic::ChildSet& children() const { return children_; }

    // Stops every running restic job (ChildSet::stop_all with `grace`; no new one starts
    // after it), gives the workers up to cleanup_budget to clean up after them, then kills
    // whatever is left.
    void stop_children(std::chrono::milliseconds grace) const;

    static constexpr std::chrono::milliseconds cleanup_budget{5000};

private:
    restic::ChildSet children_;
    std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace cofferlens::app
