#pragma once
// The remote command that follows the log and says, in its output, which file (by inode) and
// from which byte each stretch comes, so that a follow can resume exactly where it stopped.
//
// Standard output: when resuming in a log rotated away, "@rest INODE OFFSET REST" and REST
// bytes of that file from OFFSET, or "@gone INODE OFFSET" when no file in the log's directory
// is that file any more; then "@file INODE OFFSET [SIGNATURE]" and the current log from
// OFFSET on, followed as it grows. Standard error: tail's own complaints, "@following" once a
// missing log can be read, "@signature SIGNATURE" once a file followed from when it was
// shorter has 64 bytes, and "@rotated SIZE" when the log's name points to another file
// than the one followed (SIZE: that file's size then).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace emberwick::sshclient {

// A byte in one file, named by its inode.
struct LogPosition {
    std::string inode;  // digits only
    std::uint64_t offset = 0;
    std::string signature;  // checksum of the file's first 64 bytes; empty while it was shorter
};

// Starts at the current end of the log without a position; with one, reads on from it.
std::string followScript(std::string_view logPath, const std::optional<LogPosition>& from);

}  // namespace emberwick::sshclient
