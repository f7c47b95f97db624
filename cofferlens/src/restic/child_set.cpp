#include "cofferlens/src/restic/child_set.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

namespace cofferlens::restic {
namespace {

using Slot = ChildSet::Slot;
constexpr auto poll_interval = std::chrono::milliseconds(1);
constexpr auto reap_after_kill = std::chrono::milliseconds(1000);

}  // namespace

struct ChildSet::State {
    std::mutex mutex;
    std::vector<Slot*> live;
    bool closed = false;  // to new jobs

    // Call with the lock held.
    void reap_locked(Slot& slot) {
        if (slot.reaped) return;
        siginfo_t info{};
        int r;
        // WNOWAIT leaves the child a zombie, so its pid (and group id) cannot be reused while
        // the rest of its group is killed.
        do {
            r = waitid(P_PID, static_cast<id_t>(slot.pid), &info, WEXITED | WNOHANG | WNOWAIT);
        } while (r < 0 && errno == EINTR);
        if (r == 0 && info.si_pid == 0) return;
        if (r == 0) {
            ::kill(-slot.pid, SIGKILL);
            int status = 0;
            pid_t reaped;
            do {
                reaped = waitpid(slot.pid, &status, 0);
            } while (reaped < 0 && errno == EINTR);
            if (reaped < 0) slot.wait_errno = errno;
            slot.status = status;
        } else {
            slot.wait_errno = errno;
        }
        slot.reaped = true;
        std::erase(live, &slot);
    }

    // Each child is interrupted once: the request to stop is a request, not a count.
    void signal_locked(Slot& slot, int sig) {
        reap_locked(slot);
        if (slot.reaped || (sig == SIGINT && slot.interrupted)) return;
        if (sig == SIGINT) slot.interrupted = true;
        ::kill(-slot.pid, sig);
    }

    // True when none of the children in scope is left.
    bool signal_all_locked(int sig, Role up_to) {
        bool none_left = true;
        for (Slot* slot : std::vector(live)) {
            if (slot->role == Role::cleanup && up_to == Role::job) continue;
            signal_locked(*slot, sig);
            none_left = none_left && slot->reaped;
        }
        return none_left;
    }
};

ChildSet::ChildSet() : state_(std::make_shared<State>()) {}

support::Result<void> ChildSet::add(Slot& slot, const std::function<int(pid_t&)>& spawn) const {
    std::lock_guard lock(state_->mutex);
    if (state_->closed && slot.role == Role::job) return support::fail("stopping: no new restic is started");
    const int rc = spawn(slot.pid);
    if (rc != 0) return support::fail(support::errno_error(rc));
    state_->live.push_back(&slot);
    return {};
}

void ChildSet::reap_if_ended(Slot& slot) const {
    std::lock_guard lock(state_->mutex);
    state_->reap_locked(slot);
}

void ChildSet::signal(Slot& slot, int sig) const {
    std::lock_guard lock(state_->mutex);
    state_->signal_locked(slot, sig);
}

bool ChildSet::stop_all(std::chrono::milliseconds grace, Role up_to) const {
    const auto start = std::chrono::steady_clock::now();
    const auto kill_at = start + grace;
    const auto give_up = kill_at + reap_after_kill;
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(state_->mutex);
            state_->closed = true;
            // Repeated each round for clean-ups started meanwhile.
            if (state_->signal_all_locked(now >= kill_at ? SIGKILL : SIGINT, up_to)) return true;
        }
        if (now >= give_up) return false;
        std::this_thread::sleep_for(poll_interval);
    }
}

}  // namespace cofferlens::restic
