#include "tests/support/process_table.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace fixtures {
namespace {

// A /proc file's text; empty when the process is gone. A read from the file of a process that
// ends meanwhile fails with ESRCH, which the stream library reports by throwing.
std::string read_proc_file(const std::filesystem::path& path) {
    try {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

}  // namespace

std::map<int, ProcessInfo> process_table() {
    std::map<int, ProcessInfo> table;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string line = read_proc_file(entry.path() / "stat");
        if (line.empty()) continue;
        // "pid (comm) state ppid …": the name may hold blanks and parentheses, so it ends at
        // the last ')'.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 > line.size()) continue;
        std::istringstream rest(line.substr(close + 2));
        std::vector<std::string> fields;
        for (std::string field; rest >> field;) fields.push_back(field);
        if (fields.size() < 20) continue;
        table[std::stoi(name)] = ProcessInfo{
            .ppid = std::stoi(fields[1]),
            .state = fields[0][0],
            .start_time = std::stoull(fields[19]),
            .comm = line.substr(open + 1, close - open - 1),
        };
    }
    return table;
}

std::string command_line(int pid) {
    std::string cmdline = read_proc_file("/proc/" + std::to_string(pid) + "/cmdline");
    if (!cmdline.empty() && cmdline.back() == '\0') cmdline.pop_back();
    for (char& c : cmdline) c = c == '\0' ? ' ' : c;
    return cmdline;
}

}  // namespace fixtures
