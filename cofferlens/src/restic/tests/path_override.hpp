#pragma once
// Test helpers: PATH pointing at a directory of fake programs for the duration of a test, and
// the children of this process.

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/process.hpp"
#include "tests/support/scoped_env.hpp"

namespace cofferlens::restic::testing_support {

// Puts a directory first on PATH (or makes it the whole PATH) until destruction.
class PathOverride {
public:
    PathOverride(const std::string& dir, bool keep_rest);

private:
    fixtures::ScopedEnv path_;
};

// A shell script installed as `restic` in its own directory on PATH. `restic unlock`, which
// follows every interrupted call, succeeds at once without running the script.
class FakeRestic {
public:
    explicit FakeRestic(const std::string& script_body);
    const fixtures::TempDir& dir() const { return dir_; }
    std::string file(const std::string& name) const { return dir_ / name; }

private:
    fixtures::TempDir dir_;
    PathOverride path_;
};

// Processes whose parent is this process and whose command name is `name`.
std::vector<pid_t> children_named(const std::string& name);

// True while a process with this id exists (a zombie included).
bool process_exists(pid_t pid);

// True while a process with this id exists and is not a zombie: for processes that are not
// this one's children, whose reaping is up to someone else.
bool process_running(pid_t pid);

}  // namespace cofferlens::restic::testing_support
