#include "tests/support/process_table.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace fixtures {

std::map<int, ProcessInfo> process_table() {
    std::map<int, ProcessInfo> table;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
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
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!cmdline.empty() && cmdline.back() == '\0') cmdline.pop_back();
    for (char& c : cmdline) c = c == '\0' ? ' ' : c;
    return cmdline;
}

}  // namespace fixtures
