#pragma once
// Grapheme clusters, their terminal widths, and the sanitiser for text from outside.

#include <string>
#include <string_view>
#include <vector>

namespace termkit::core {

struct Grapheme {
    std::string_view text;  // the cluster's bytes, a view into the segmented string
    int width = 0;          // terminal columns: 0, 1 or 2
    // Terminals disagree on this cluster's width (several code points, or an emoji that is wide
    // here); the encoder places the cursor absolutely after it.
    bool uncertain_width = false;
};

// Steps through a string cluster by cluster. An invalid UTF-8 byte is a cluster of its own with
// width 1 (the cell writer shows it as U+FFFD).
class GraphemeCursor {
public:
    explicit GraphemeCursor(std::string_view text) : text_(text) {}
    bool next(Grapheme& out);

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

std::vector<Grapheme> graphemes(std::string_view text);

// Sum of the widths of the clusters of `text`.
int display_width(std::string_view text);

// Whether `text` is valid UTF-8 without C0, DEL, C1 or bidi controls (sanitize would keep it as is).
bool is_clean(std::string_view text);

// Makes outside text safe and visible: C0 controls and DEL in caret form ("^[", "^?"), TAB as
// spaces to the next multiple of 8 columns, C1 controls and bidi controls as "<U+009B>" text,
// each invalid UTF-8 byte as "\xNN". Idempotent.
std::string sanitize(std::string_view outside_text);

// The same, as runs that tell substitutes from original text so they can be styled apart.
struct SanitizedRun {
    std::string text;
    bool substitute = false;
    bool operator==(const SanitizedRun&) const = default;
};
std::vector<SanitizedRun> sanitize_runs(std::string_view outside_text);

}  // namespace termkit::core
