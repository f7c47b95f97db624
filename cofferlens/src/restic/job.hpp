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

// A failed restic's error: its error stream, led by what its exit code means where restic ≥ 0.17
// gives one (restic 0.14 exits 1 for all of them and says it only in the text).
support::Error failure_of(const ChildProcess& child, int wait_status);

}  // namespace cofferlens::restic
