#pragma once
// One restic child run for a job: started with the env file's variables, stopped the way
// restic expects (SIGINT first, so it removes its lock, and a clean-up `unlock` after an
// interruption), and its failure told from its error stream and exit code. For the invocations
// that run on worker threads.

#include <chrono>
#include <string>
#include <vector>

#include "cofferlens/src/envfile/env_file.hpp"
#include "cofferlens/src/restic/child_process.hpp"
#include "cofferlens/src/restic/child_set.hpp"
#include "cofferlens/src/restic/locking.hpp"
#include "cofferlens/src/restic/runner.hpp"
#include "support/result.hpp"

namespace cofferlens::restic {

// How long a job waits for output before it looks at its cancel flag again.
inline constexpr std::chrono::milliseconds job_poll_interval{50};

// `restic ARGS…` found on PATH, listed in `children`.
support::Result<ChildProcess> start_restic(const ChildSet& children, std::vector<std::string> args, const Vars& vars);

// Whether the owner asked the job to stop.
bool cancelled(const CancelFlag& cancel);

// After a job's child has ended: repairs what an interruption (a cancel here, or a quit on
// another thread) may have left.
void after_end(const ChildSet& children, const ChildProcess& child, const Vars& vars);

// Stops a running job's child (ChildProcess::stop), then as after_end.
void stop_job(const ChildSet& children, ChildProcess& child, const Vars& vars);

// When restic says it cannot create its lock and this job still asked for one: stops it (it
// holds no lock to remove), turns the policy to reading without a lock and returns true.
bool lock_given_up(ChildProcess& child, const LockPolicy& locking);

// What a job that gave up on the lock returns; with_lock_fallback then runs it again.
inline constexpr const char* lock_given_up_text = "restic cannot lock the repository";

// Runs `run` once, and once more (now with --no-lock) when the first run gave up on the lock.
template <typename Run>
auto with_lock_fallback(const LockPolicy& locking, Run run) {
    const bool locked = !locking.without_lock();
    auto result = run();
    if (!result && locked && locking.without_lock()) return run();
    return result;
}

// The end of a job whose child has closed its output: waits for it, then either gives up the
// lock (lock_given_up; the error is lock_given_up_text) or repairs after it (after_end); the
// child's failure when it did not succeed.
support::Result<void> finish_job(const ChildSet& children, ChildProcess& child, const Vars& vars,
                                 const LockPolicy& locking);

// A failed restic's error: its error stream, led by what its exit code means where restic ≥ 0.17
// gives one (restic 0.14 exits 1 for all of them and says it only in the text).
support::Error failure_of(const ChildProcess& child, int wait_status);

}  // namespace cofferlens::restic
