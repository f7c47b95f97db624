#pragma once
// Whether restic locks the repository. Reading needs no lock, but restic takes one unless told
// not to, and on a repository it cannot write (a read-only mount, read-only credentials) it
// retries for a minute or more before it fails. So restic is stopped as soon as it says that
// it cannot create its lock, and it runs again with --no-lock.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cofferlens::restic {

// Shared by the jobs of one repository (copies share one state): once one of them finds that
// restic cannot lock it, every later one reads without a lock from the start.
class LockPolicy {
public:
    bool without_lock() const { return no_lock_->load(); }
    void give_up_locking() const { no_lock_->store(true); }

private:
    std::shared_ptr<std::atomic<bool>> no_lock_ = std::make_shared<std::atomic<bool>>(false);
};

// Whether restic's error stream says that it could not create its lock: a failed save of a
// lock file (restic then retries), or "unable to create lock in backend" for any other reason
// than a lock that somebody else holds.
bool lock_refused(std::string_view error_text);

// `args` (the subcommand first) with --no-lock after the subcommand when the policy says so.
std::vector<std::string> with_lock_policy(std::vector<std::string> args, const LockPolicy& locking);

}  // namespace cofferlens::restic
