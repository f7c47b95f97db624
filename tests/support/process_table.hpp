#pragma once
// The machine's processes as /proc shows them, for tests that check which processes a program
// started and whether it took them with it.

#include <map>
#include <string>

namespace fixtures {

struct ProcessInfo {
    int ppid = 0;
    char state = '?';                   // 'Z' for a zombie
    unsigned long long start_time = 0;  // clock ticks after boot; tells a reused pid apart
    std::string comm;                   // the kernel keeps 15 characters of the name
};

// Every process by pid; one that ends during the scan may be missing.
std::map<int, ProcessInfo> process_table();

// The arguments of `pid` joined with blanks; empty once it is gone.
std::string command_line(int pid);

}  // namespace fixtures
