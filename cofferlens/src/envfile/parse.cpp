/*
 * Cuts text into lines and lines into pairs, working on views of the caller's text and copying
 * only when a pair is stored. A value is trimmed before its quotes are looked at, so blanks inside
 * quotes survive.
 */
#include "cofferlens/src/envfile/parse.hpp"

#include "support/utf8.hpp"

namespace cofferlens::envfile {
namespace {

using support::trim_white_space;
using support::trim_white_space_end;
using support::trim_white_space_start;

std::string_view value_of(std::string_view raw) {
    // The length test keeps a lone quote from serving as both the opening and the closing one.
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
        return raw.substr(1, raw.size() - 2);
    }
    const auto comment = raw.find(" #");
    if (comment != std::string_view::npos) return trim_white_space_end(raw.substr(0, comment));
    return raw;
}

void parse_line(std::string_view line, Vars& vars) {
    line = trim_white_space(line);
    if (line.empty() || line.front() == '#') return;
    if (line.starts_with("export ")) line = trim_white_space_start(line.substr(7));
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const auto key = trim_white_space(line.substr(0, eq));
    if (key.empty()) return;
    // A plain insert would keep the first value of a repeated key instead of the last.
    vars.insert_or_assign(std::string(key), std::string(value_of(trim_white_space(line.substr(eq + 1)))));
}

}  // namespace

Vars parse(std::string_view content) {
    Vars vars;
    while (!content.empty()) {
        const auto nl = content.find('\n');
        std::string_view line = content.substr(0, nl);
        // Without the npos case, npos + 1 would wrap to 0 and the loop would see the same text
        // forever.
        content = nl == std::string_view::npos ? std::string_view{} : content.substr(nl + 1);
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        parse_line(line, vars);
    }
    return vars;
}

}  // namespace cofferlens::envfile
