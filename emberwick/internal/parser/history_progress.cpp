/*
 * Recognises the progress lines in the script's output and yields nothing for all others, so a
 * caller can try it on each line.
 */
#include "emberwick/internal/parser/history_progress.hpp"

#include "emberwick/internal/parser/text_fields.hpp"

namespace emberwick::parser {
namespace {

std::optional<std::int64_t> count(std::string_view text) {
    // Requiring a digit first refuses signs before the number is parsed.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    return parseInt64(text);
}

}  // namespace

std::optional<HistoryProgress> ParseProgressLine(std::string_view line) {
    if (!line.starts_with("%\t")) return std::nullopt;
    const auto fields = splitAt(line.substr(2), '\t');
    if (fields.size() != 2) return std::nullopt;
    const auto done = count(fields[0]);
    const auto found = count(fields[1]);
    // Equal counts pass, so a finished load and "0 of 0" are both valid.
    if (!done || !found || *done > *found) return std::nullopt;
    return HistoryProgress{*done, *found};
}

}  // namespace emberwick::parser
