#pragma once
// The restic children one owner has started and not yet reaped. Each child leads a process
// group of its own, so whatever it starts in turn is signalled with it. Copies share one set:
// the owner keeps one and each worker thread a copy, so the set outlives a worker that is
// still reaping while the owner goes away.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "support/result.hpp"

namespace cofferlens::restic {

// restic removes its repository lock when it is interrupted; this is how long it gets.
inline constexpr std::chrono::milliseconds stop_grace{3000};

class ChildSet {
public:
    ChildSet();

    // A job is restic doing what the user asked; a clean-up repairs what stopping a job left
    // behind (restic leaves its lock when interrupted just after taking it).
    enum class Role { job, cleanup };

    // One child's record.
    struct Slot {
        pid_t pid = 0;
        Role role = Role::job;
        bool reaped = false;
        std::atomic<bool> interrupted = false;  // SIGINT sent; read without the lock
        int status = 0;                         // the wait status, once reaped
        int wait_errno = 0;                     // set instead when waiting failed; the child is then given up
    };

    // SIGINT to the group of every job child, then up to `grace` for them to end; what is
    // left then gets SIGKILL. From the first call on, no new job can start (clean-ups still
    // can, to remove what the stopped jobs left). With `Role::cleanup` the clean-ups are
    // stopped as well. Every child stopped is reaped before this returns true; false when
    // even the killed ones had not been reaped a second after the kill.
    bool stop_all(std::chrono::milliseconds grace, Role up_to = Role::job) const;

    // Runs `spawn` (which sets the pid and returns 0 or an errno value) with the set locked,
    // so a child is never running unlisted. A job is refused once stop_all has been called.
    support::Result<void> add(Slot& slot, const std::function<int(pid_t&)>& spawn) const;
    // Reaps the child if it has ended (then whatever is left of its group is killed) and
    // takes it off the set.
    void reap_if_ended(Slot& slot) const;
    // Sends `signal` to the child's process group unless the child has been reaped.
    void signal(Slot& slot, int signal) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace cofferlens::restic
