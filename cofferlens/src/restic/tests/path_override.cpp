#include "cofferlens/src/restic/tests/path_override.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tests/support/process_table.hpp"

namespace cofferlens::restic::testing_support {

namespace {

std::string path_with_first(const std::string& dir, bool keep_rest) {
    // With PATH unset the result is dir alone; a trailing colon would add the current directory to
    // the search.
    const char* rest = std::getenv("PATH");
    return keep_rest && rest != nullptr ? dir + ":" + rest : dir;
}

}  // namespace

PathOverride::PathOverride(const std::string& dir, bool keep_rest)
    : path_({{"PATH", path_with_first(dir, keep_rest)}}) {}

// dir_ is declared before path_, so its path can be read here, and PATH is put back before the
// directory goes.
FakeRestic::FakeRestic(const std::string& script_body) : dir_("fakerestic"), path_(dir_.path(), true) {
    const std::string path = dir_ / "restic";
    fixtures::write_file(path, "#!/bin/bash\n[ \"$1\" = unlock ] && exit 0\n" + script_body + "\n");
    chmod(path.c_str(), 0755);
}

std::vector<pid_t> children_named(const std::string& name) {
    std::vector<pid_t> out;
    for (const auto& [pid, info] : fixtures::process_table()) {
        if (info.ppid == getpid() && info.comm == name) out.push_back(pid);
    }
    return out;
}

// Signal 0 delivers nothing; an error such as EPERM still means that the process exists.
bool process_exists(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

bool process_running(pid_t pid) {
    const auto table = fixtures::process_table();
    const auto it = table.find(pid);
    return it != table.end() && it->second.state != 'Z';
}

}  // namespace cofferlens::restic::testing_support
