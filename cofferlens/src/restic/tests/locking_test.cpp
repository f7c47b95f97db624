/*
 * Checks two decisions about restic's repository lock: which error texts mean that the lock could
 * not be written, and where --no-lock goes once locking is given up. A table of texts goes through
 * lock_refused. Then one LockPolicy and its copy go through with_lock_policy before and after
 * give_up_locking.
 */
#include "cofferlens/src/restic/locking.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cofferlens::restic {
namespace {

// The texts are what restic 0.14 and 0.18 wrote here on a read-only bind mount and on a
// repository that a stopped `restic prune` held.
TEST(LockRefused, ACannotCreateLockButNotSomebodyElsesLock) {
    struct Case {
        const char* name;
        std::string text;
        bool refused;
    };
    // The false cases lie close to a refusal on purpose. A lock held by another process also
    // begins with "unable to create lock in backend", and the quoted Save(<lock/...>) neither
    // begins its line nor goes on to a retry.
    const Case cases[] = {
        {"first retry of a lock save",
         "Save(<lock/4e687ba937>) returned error, retrying after 552.330144ms: open "
         "/srv/repo/locks/4e687ba9377eed-tmp-3864173982: read-only file system\n",
         true},
        {"retry after other lines",
         "repository 1dafe990 opened (version 2)\nSave(<lock/a785afd419>) returned error, retrying after 1.1s: "
         "Access Denied\n",
         true},
        {"the final error of 0.14",
         "open /srv/repo/locks/x: read-only file system\n\tlocal.go:153\nunable to create lock in backend\n", true},
        {"the final error of 0.18",
         R"({"message_type":"exit_error","code":11,"message":"unable to create lock in backend: open /r/locks/x: permission denied"})",
         true},
        {"held by another process",
         "unable to create lock in backend: repository is already locked exclusively by PID 16003 on vm by root "
         "(UID 0, GID 0)\nlock was created at 2026-12-20 23:36:13 (528ms ago)\n",
         false},
        {"a failed save of data, not of a lock", "Save(<data/12ab>) returned error, retrying after 1s: EOF\n", false},
        {"a quoted lock path inside another line", "error: Save(<lock/12ab>) returned error\n", false},
        {"wrong password", "Fatal: wrong password or no key found\n", false},
        {"nothing", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(lock_refused(c.text), c.refused) << c.name;
}

TEST(LockPolicy, NoLockGoesAfterTheSubcommandOnceGivenUpInEveryCopy) {
    const LockPolicy policy;
    const LockPolicy copy = policy;
    const std::vector<std::string> args{"ls", "--json", "--", "abc"};
    EXPECT_EQ(with_lock_policy(args, copy), args);
    // The policy is const and the copy was made earlier, yet the copy sees this call: copies share
    // their state, which is how one refusal reaches other calls.
    policy.give_up_locking();
    EXPECT_TRUE(copy.without_lock());
    EXPECT_EQ(with_lock_policy(args, copy), (std::vector<std::string>{"ls", "--no-lock", "--json", "--", "abc"}));
    EXPECT_FALSE(LockPolicy{}.without_lock());
}

}  // namespace
}  // namespace cofferlens::restic
