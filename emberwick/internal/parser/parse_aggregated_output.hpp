#pragma once
// Reading the history script's aggregate text.

#include <memory>
#include <string_view>

#include "emberwick/internal/parser/aggregated_history.hpp"
#include "support/result.hpp"

namespace emberwick::parser {

// Reads the script's text, merging any number of blocks by summing. Malformed lines are
// skipped; fails only when the text has no line of the format at all.
support::Result<std::shared_ptr<AggregatedHistory>> ParseAggregatedOutput(std::string_view text);

}  // namespace emberwick::parser
