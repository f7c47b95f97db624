/*
 * Keeps the key reference as two separate tables and renders each in its own way. help_groups
 * feeds help_overlay, which lays out each group as a title and aligned rows, while hints feeds
 * footer_hints, which picks what fits the width. Neither table is linked to the code that handles
 * the keys, so a changed key has to be edited by hand in each table that names it. Widths are
 * measured in terminal columns because the texts contain arrows and other multi-byte characters.
 */
#include "cofferlens/src/app/help.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "cofferlens/src/app/palette.hpp"
#include "termkit/core/text.hpp"

namespace cofferlens::app {
namespace {

// Both views point at string literals, so they stay valid after the vector that holds them is
// gone.
struct KeyHelp {
    std::string_view keys;
    std::string_view action;
};

struct HelpGroup {
    std::string_view title;
    std::vector<KeyHelp> keys;
};

std::vector<HelpGroup> help_groups() {
    return {
        {"Everywhere",
         {{"Tab / Shift+Tab", "next / previous pane"},
          {"?", "this help (Esc or ? closes it)"},
          {"r", "restore the marked items, else the selected snapshot, directory or file"},
          {"F", "find files by name in all snapshots (Esc stops it)"},
          {"R", "read the env file again and reload the snapshot list"},
          {"p", "back to the repository picker"},
          {"e", "the latest error in full (e or Esc closes it)"},
          {"Esc", "clear the status line (in Files, asks to clear the marks)"},
          {"q / Ctrl+C", "quit"}}},
        {"While a restore runs",
         {{"Esc / c", "stop it (asks first; the target keeps what is restored so far)"},
          {"q / Ctrl+C", "asks \"A restore is running. Stop it and quit? [y/n]\""},
          {"status row", "progress bar: share, bytes of the total, rate, time left"}}},
        {"Snapshots and Files",
         {{"↑ ↓ / k j", "move the selection"},
          {"PgUp PgDn", "move by a page"},
          {"Home End / g G", "first / last row"}}},
        {"Snapshots", {{"Enter", "show the snapshot's files"}, {"m", "d compares with this snapshot (again: unmark)"}}},
        {"Comparing (Snapshots and Files)",
         {{"d", "compare with the previous snapshot (again: end)"},
          {"C", "only changes: + added, − removed, M modified"}}},
        {"Files",
         {{"Enter", "open or close the directory"},
          {"→ / l", "open the directory"},
          {"← / h", "close the directory, or go to its parent"},
          {"Space", "mark or unmark the row for a restore of several items"},
          {"s", "sort by name, size (largest first) or time (newest first)"},
          {"/", "search file names in the whole snapshot"},
          {"n / N", "next / previous match, also in closed directories"},
          {"v", "show the file's first 256 KiB, as text or hex (Esc stops)"}}},
        {"Search prompt",
         {{"typing", "jump to the first name containing the text (any case)"},
          {"Enter", "keep the position (n / N go on from there)"},
          {"Esc", "go back to where the search began"}}},
        {"Find prompt",
         {{"typing", "a piece of a name, or a glob with * ? [ ] (any case)"},
          {"Enter", "find in every snapshot; the results list opens, newest first"},
          {"Esc", "close"}}},
        {"Restore confirmation",
         {{"y / n, Esc", "restore / cancel"}, {"↑ ↓ PgUp PgDn Home End", "scroll the list of marked items"}}},
        {"Prompts", {{"paste", "inserted as text, line breaks dropped; never Enter or y"}}},
        {"Overlays (help, error, find results, preview)",
         {{"↑ ↓ PgUp PgDn Home End g G", "scroll"},
          {"Enter / double click", "open the found file in its snapshot"},
          {"Esc", "close"}}},
        {"Mouse",
         {{"wheel", "scroll the pane under the pointer"},
          {"click", "focus the pane and select the row"},
          {"click on ▸ / double click", "open or close a directory"}}},
    };
}

// The ranks must be 1 to the number of hints, each used once: footer_hints looks up every rank in
// that range and uses the result without testing for a miss.
struct Hint {
    std::string_view text;
    int rank;  // 1 is kept longest
};

// In display order.
constexpr std::array<Hint, 10> hints = {{
    {"q quit", 1},
    {"Tab pane", 2},
    {"↑↓ move", 4},
    {"Enter open", 5},
    {"/ search", 3},
    {"F find", 7},
    {"s sort", 8},
    {"v view", 10},
    {"r restore", 6},
    {"R refresh", 9},
}};

// Three columns wide but four bytes long, which is why footer_hints goes by display width and not
// by size().
constexpr std::string_view separator = " · ";
constexpr std::string_view help_hint = "? help";

}  // namespace

Overlay help_overlay() {
    using termkit::widgets::Line;
    using termkit::widgets::Span;
    const auto groups = help_groups();
    // The actions line up after the keys; the few long key lists only push their own action.
    constexpr std::size_t key_width = 16;
    const auto title_style = palette::yellow.bold();
    const auto key_style = palette::cyan;
    Overlay overlay;
    overlay.kind = OverlayKind::Help;
    overlay.title = "Help";
    for (const auto& group : groups) {
        // Puts a blank line between groups but none above the first.
        if (!overlay.lines.empty()) overlay.lines.emplace_back();
        overlay.lines.emplace_back(std::string(group.title), title_style);
        for (const auto& key : group.keys) {
            std::string keys(key.keys);
            const auto width = static_cast<std::size_t>(termkit::core::display_width(key.keys));
            // Pads to 18 columns: "Esc" gets 15 spaces, a key text of 16 columns gets 2. Longer
            // ones also get 2, so keys and action never touch.
            keys.append(width < key_width ? key_width - width + 2 : 2, ' ');
            overlay.lines.emplace_back(
                std::vector<Span>{Span("  "), Span(std::move(keys), key_style), Span(std::string(key.action))});
        }
    }
    return overlay;
}

std::string footer_hints(int width) {
    const auto width_of = [](std::string_view text) { return termkit::core::display_width(text); };
    const int separator_width = width_of(separator);
    // Starts with the width of "? help", which reserves its place before any other hint is
    // considered. It is returned even when the width is smaller than that.
    int used = width_of(help_hint);
    // Takes hints by rank while they fit, then shows them in display order.
    std::array<bool, hints.size()> kept{};
    for (int rank = 1; rank <= static_cast<int>(hints.size()); ++rank) {
        const auto it = std::find_if(hints.begin(), hints.end(), [rank](const Hint& h) { return h.rank == rank; });
        const int needed = width_of(it->text) + separator_width;
        // Stops at the first hint that does not fit, even if a shorter one of lower importance
        // would. At width 30, "? help" takes 6 columns, "q quit" brings the total to 15 and "Tab
        // pane" to 26; "/ search" would need 37, so the result is "q quit · Tab pane · ? help".
        if (used + needed > width) break;
        used += needed;
        kept[static_cast<std::size_t>(it - hints.begin())] = true;
    }
    std::string out;
    // Walks the table in its own order, so a hint's place on screen does not depend on its rank.
    for (std::size_t i = 0; i < hints.size(); ++i) {
        if (!kept[i]) continue;
        out += hints[i].text;
        // Each kept hint brings the separator that follows it, so "? help" can be appended
        // directly and nothing trails it.
        out += separator;
    }
    out += help_hint;
    return out;
}

}  // namespace cofferlens::app
