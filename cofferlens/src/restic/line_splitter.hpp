#pragma once
// Lines of a byte stream that arrives in chunks (restic's `ls --json` output). A line ends at
// '\n', and a '\r' just before it is dropped; at the end of the stream the unterminated rest
// is one more line, taken as it is.

#include <optional>
#include <string>
#include <string_view>

namespace cofferlens::restic {

class LineSplitter {
public:
    // Arriving bytes are appended here.
    std::string& buffer() { return pending_; }

    // The next complete line, or nothing when none is complete yet; with `at_end`, the
    // unterminated rest too. A line stays valid until the call that returns nothing.
    std::optional<std::string_view> next(bool at_end);

private:
    std::string pending_;
    std::size_t pos_ = 0;  // start of the first line not yet returned
};

}  // namespace cofferlens::restic
