#include "cofferlens/src/restic/tests/path_override.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cofferlens::restic::testing_support {

PathOverride::PathOverride(const std::string& dir, bool keep_rest) {
    const char* old = std::getenv("PATH");
    saved_ = old == nullptr ? "" : old;
    const std::string value = keep_rest ? dir + ":" + saved_ : dir;
    setenv("PATH", value.c_str(), 1);
}

PathOverride::~PathOverride() { setenv("PATH", saved_.c_str(), 1); }

FakeRestic::FakeRestic(const std::string& script_body) : dir_("fakerestic"), path_(dir_.path(), true) {
    const std::string path = dir_ / "restic";
    fixtures::write_file(path, "#!/bin/bash\n" + script_body + "\n");
    chmod(path.c_str(), 0755);
}

std::vector<pid_t> children_named(const std::string& name) {
    std::vector<pid_t> out;
    const pid_t self = getpid();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid_text = entry.path().filename();
        if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (comm) state ppid ..."; comm may hold spaces and parentheses.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == self && comm == name) out.push_back(static_cast<pid_t>(std::stol(pid_text)));
    }
    return out;
}

bool process_exists(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace cofferlens::restic::testing_support
