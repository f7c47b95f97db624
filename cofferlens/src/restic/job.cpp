#include "cofferlens/src/restic/job.hpp"

#include <sys/wait.h>

namespace cofferlens::restic {
namespace {

constexpr std::chrono::seconds unlock_budget{4};

support::Error start_error(support::Error cause) {
    return support::wrap("failed to run restic (is it installed and on PATH?)", std::move(cause));
}

// restic leaves its lock behind when it is interrupted just after taking it. `unlock` (without
// --remove-all) removes only locks whose process has ended on this host, so nobody else's
// lock is touched. Failures are ignored: a repository that cannot be locked has no lock to
// leave, and the job's own error is what the user needs to see.
void remove_stale_lock(const ChildSet& children, const Vars& vars) {
    auto child = ChildProcess::start(children, {"restic", "unlock"}, vars, ChildSet::Role::cleanup);
    if (!child) return;
    // A repository that does not answer must not hold up the cancel (or the quit) for long.
    const auto give_up = std::chrono::steady_clock::now() + unlock_budget;
    std::string ignored;
    while (std::chrono::steady_clock::now() < give_up) {
        const auto ended = child->try_wait();
        if (!ended || *ended) return;
        (void)child->pump(ignored, job_poll_interval);
        ignored.clear();
    }
    child->stop();
}

}  // namespace

support::Result<ChildProcess> start_restic(const ChildSet& children, std::vector<std::string> args, const Vars& vars) {
    args.insert(args.begin(), "restic");
    auto child = ChildProcess::start(children, args, vars);
    if (!child) return support::fail(start_error(child.error()));
    return child;
}

bool cancelled(const CancelFlag& cancel) { return cancel && cancel->load(); }

void after_end(const ChildSet& children, const ChildProcess& child, const Vars& vars) {
    if (child.interrupted()) remove_stale_lock(children, vars);
}

void stop_job(const ChildSet& children, ChildProcess& child, const Vars& vars) {
    child.stop();
    after_end(children, child, vars);
}

bool lock_given_up(ChildProcess& child, const LockPolicy& locking) {
    if (locking.without_lock() || !lock_refused(child.error_text())) return false;
    child.stop();
    locking.give_up_locking();
    return true;
}

support::Result<void> finish_job(const ChildSet& children, ChildProcess& child, const Vars& vars,
                                 const LockPolicy& locking) {
    const auto status = child.wait();
    if (status && !ChildProcess::succeeded(*status) && lock_given_up(child, locking)) {
        return support::fail(lock_given_up_text);
    }
    after_end(children, child, vars);
    if (!status) return support::fail(support::wrap("failed to wait for restic", status.error()));
    if (!ChildProcess::succeeded(*status)) return support::fail(failure_of(child, *status));
    return {};
}

support::Error failure_of(const ChildProcess& child, int wait_status) {
    support::Error text = stderr_error(child.error_text(), child.error_bytes_dropped());
    if (!WIFEXITED(wait_status)) return text;
    if (const auto meaning = exit_code_meaning(WEXITSTATUS(wait_status)))
        return support::wrap(*meaning, std::move(text));
    return text;
}

}  // namespace cofferlens::restic
