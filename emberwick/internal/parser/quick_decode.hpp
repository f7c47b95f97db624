#pragma once
// A quick decoder for the usual shape of a request line, over the token positions that
// simdjson's first pass finds. It decides a line only when every value is of a plain kind
// whose meaning no JSON parser doubts (strings with the simple escapes, numbers of up to 18
// integer digits, the three literals, shallow nesting) and leaves every other line to the full
// parser, so together they accept exactly what the full parser accepts.

#include <cstdint>
#include <string_view>

#include "emberwick/internal/parser/log_entry.hpp"

namespace emberwick::parser {

enum class QuickVerdict {
    Decoded,    // `out` holds the line's request
    Rejected,   // valid or not, the line is no request line
    Undecided,  // something unusual: the full parser decides
};

// `text` is a line that starts with '{' and has at least 64 readable bytes after it;
// `tokens` are the `count` positions of its structural characters and the starts of its
// scalars, as simdjson's first pass gives them after it found no error.
QuickVerdict QuickDecode(std::string_view text, const std::uint32_t* tokens, std::uint32_t count, LogEntry& out);

}  // namespace emberwick::parser
