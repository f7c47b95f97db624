#pragma once
// The shell script (with its awk program) that reduces the access log and its rotated
// predecessors on the server to the aggregated-history text, caching one block per file.

#include <cstdint>
#include <string>
#include <string_view>

namespace emberwick::sshclient {

struct LogLocation {
    std::string dir;   // where find looks ("/" when the path has no directory)
    std::string base;  // the file name
    std::string stem;  // base without its extension
    std::string ext;   // ".log" or empty; a leading dot is not an extension
};

LogLocation splitLogPath(std::string_view logPath);

// find's name test for the log and its rotated forms, shell-quoted, pattern characters escaped.
std::string nameTest(const LogLocation& location);

// The complete script for logPath, reading files modified less than days + 1 days ago.
// cacheParent is the directory that holds the private cache directory emberwick-UID ("/tmp"
// when emberwick runs; tests point it elsewhere to stay isolated).
std::string aggregationScript(std::string_view logPath, std::int64_t days, std::string_view cacheParent = "/tmp");

}  // namespace emberwick::sshclient
