/*
 * Splits UTF-8 text into grapheme clusters with a column width for each, and rewrites control
 * characters as visible text. GraphemeCursor::next finds a cluster's end with utf8proc's break
 * rules and hands its bytes to measure; graphemes and display_width just run that cursor to the
 * end. The sanitising half works on single code points instead: sanitize and sanitize_runs share
 * sanitize_into and differ in how they collect the pieces it emits. Both halves read through
 * decode, so they agree on which bytes are invalid.
 */
#include "termkit/core/text.hpp"

#include <utf8proc.h>

#include <cstdio>

namespace termkit::core {
namespace {

// Decodes the code point at text[pos]; returns its length, or 0 for an invalid byte.
std::size_t decode(std::string_view text, std::size_t pos, utf8proc_int32_t& cp) {
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                              static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
    // Errors from utf8proc are negative; as 0 they must be handled before the caller advances,
    // since adding 0 to a position would loop forever.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool is_regional_indicator(utf8proc_int32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }

bool is_bidi_control(utf8proc_int32_t cp) {
    return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E || cp == 0x200F;
}

bool is_emoji_range(utf8proc_int32_t cp) {
    return cp >= 0x1F000 || (cp >= 0x2600 && cp <= 0x27BF) || (cp >= 0x2B00 && cp <= 0x2BFF) ||
           (cp >= 0x2300 && cp <= 0x23FF);
}

struct ClusterInfo {
    int width = 0;
    bool uncertain = false;
};

// The width comes from the widest code point, not the sum, so combining marks add nothing: "e"
// plus U+0301 gives max(1, 0) = 1, marked uncertain because two code points were counted.
ClusterInfo measure(std::string_view cluster) {
    int widest = 0, halfwidth_marks = 0, regional = 0, count = 0;
    bool variation_emoji = false, emoji = false;
    std::size_t pos = 0;
    while (pos < cluster.size()) {
        utf8proc_int32_t cp = 0;
        std::size_t n = decode(cluster, pos, cp);
        if (n == 0) return {1, false};  // an invalid byte is shown as one replacement character
        pos += n;
        ++count;
        // Halfwidth voiced sound marks join the cluster before them but take a column of their
        // own: U+FF76 U+FF9E measures 1 + 1 = 2.
        if (cp == 0xFF9E || cp == 0xFF9F) {
            ++halfwidth_marks;
            continue;
        }
        if (cp == 0xFE0F) variation_emoji = true;
        if (is_regional_indicator(cp)) ++regional;
        int w = utf8proc_charwidth(cp);
        if (w > widest) widest = w;
        if (w == 2 && is_emoji_range(cp)) emoji = true;
    }
    int width = widest + halfwidth_marks;
    // A pair of regional indicators is one flag, and U+FE0F asks for emoji presentation, so both
    // count as two columns whatever their code points measure singly.
    if (regional == 2 || variation_emoji) width = 2;
    // A wide base with a halfwidth mark would reach 2 + 1 = 3; the cap keeps the 0 to 2 range that
    // Grapheme promises.
    if (width > 2) width = 2;
    return {width, count > 1 || (width == 2 && emoji)};
}

bool printable_ascii(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// Feeds `emit(piece, substitute)` the sanitised form of `text`.
template <typename Emit>
void sanitize_into(std::string_view text, Emit&& emit) {
    // Counts output columns, substitutes included, because tab stops depend on what has been
    // emitted so far.
    int column = 0;
    std::size_t pos = 0, clean_start = 0;
    // Unchanged bytes gather in [clean_start, pos) and go out as one piece. Each replacement must
    // flush them first to keep the order, then move clean_start past the bytes it replaced.
    auto flush_clean = [&](std::size_t end) {
        if (end > clean_start) emit(text.substr(clean_start, end - clean_start), false);
    };
    // Reused for each substitute, so emit has to copy its piece before returning, as both callers
    // do.
    char scratch[16];
    while (pos < text.size()) {
        auto byte = static_cast<unsigned char>(text[pos]);
        if (printable_ascii(byte)) {
            ++pos;
            ++column;
            continue;
        }
        utf8proc_int32_t cp = 0;
        std::size_t n = decode(text, pos, cp);
        if (n == 0) {
            flush_clean(pos);
            std::snprintf(scratch, sizeof scratch, "\\x%02X", byte);
            emit(scratch, true);
            column += 4;
            clean_start = ++pos;
            continue;
        }
        if (cp == '\t') {
            flush_clean(pos);
            // Always 1 to 8 spaces: column 3 gives 5, and column 8 gives a full 8.
            int spaces = 8 - column % 8;
            emit(std::string_view("        ", static_cast<std::size_t>(spaces)), false);
            column += spaces;
            clean_start = ++pos;
        } else if (cp < 0x20 || cp == 0x7F) {
            flush_clean(pos);
            scratch[0] = '^';
            // Adding 0x40 maps ESC, 0x1B, to 0x5B, "[". DEL lies outside that scheme and gets "?".
            scratch[1] = cp == 0x7F ? '?' : static_cast<char>(cp + 0x40);
            emit(std::string_view(scratch, 2), true);
            column += 2;
            clean_start = ++pos;
        } else if ((cp >= 0x80 && cp <= 0x9F) || is_bidi_control(cp)) {
            flush_clean(pos);
            std::snprintf(scratch, sizeof scratch, "<U+%04X>", static_cast<unsigned>(cp));
            emit(scratch, true);
            // Code points in this branch have at most four hex digits, so the text is always 8
            // columns, as in "<U+202E>".
            column += 8;
            pos += n;
            clean_start = pos;
        } else {
            pos += n;
            column += utf8proc_charwidth(cp);
        }
    }
    flush_clean(pos);
}

}  // namespace

bool GraphemeCursor::next(Grapheme& out) {
    if (pos_ >= text_.size()) return false;
    std::size_t start = pos_;
    auto byte = static_cast<unsigned char>(text_[pos_]);
    // Printable ASCII followed by ASCII (or the end) always forms a single-column cluster.
    if (printable_ascii(byte) && (pos_ + 1 == text_.size() || static_cast<unsigned char>(text_[pos_ + 1]) < 0x80)) {
        ++pos_;
        out = {text_.substr(start, 1), 1, false};
        return true;
    }
    utf8proc_int32_t cp = 0;
    std::size_t n = decode(text_, pos_, cp);
    if (n == 0) {
        ++pos_;
        out = {text_.substr(start, 1), 1, false};
        return true;
    }
    pos_ += n;
    // Carries context between break tests, such as whether a regional indicator is already paired.
    // It starts afresh for each cluster, so a row of flags splits into pairs.
    utf8proc_int32_t state = 0;
    while (pos_ < text_.size()) {
        utf8proc_int32_t next_cp = 0;
        std::size_t m = decode(text_, pos_, next_cp);
        // An invalid byte ends the cluster without being consumed; the next call returns it by
        // itself.
        if (m == 0 || utf8proc_grapheme_break_stateful(cp, next_cp, &state)) break;
        cp = next_cp;
        pos_ += m;
    }
    auto cluster = text_.substr(start, pos_ - start);
    ClusterInfo info = measure(cluster);
    out = {cluster, info.width, info.uncertain};
    return true;
}

std::vector<Grapheme> graphemes(std::string_view text) {
    std::vector<Grapheme> out;
    GraphemeCursor cursor(text);
    Grapheme g;
    while (cursor.next(g)) out.push_back(g);
    return out;
}

int display_width(std::string_view text) {
    int width = 0;
    GraphemeCursor cursor(text);
    Grapheme g;
    while (cursor.next(g)) width += g.width;
    return width;
}

bool is_clean(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto byte = static_cast<unsigned char>(text[pos]);
        if (printable_ascii(byte)) {
            ++pos;
            continue;
        }
        utf8proc_int32_t cp = 0;
        std::size_t n = decode(text, pos, cp);
        // Must reject exactly what sanitize_into replaces, TAB included, because sanitize returns
        // text that passes here unchanged.
        if (n == 0 || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || is_bidi_control(cp)) return false;
        pos += n;
    }
    return true;
}

std::string sanitize(std::string_view outside_text) {
    if (is_clean(outside_text)) return std::string(outside_text);
    std::string out;
    out.reserve(outside_text.size() + 8);
    sanitize_into(outside_text, [&](std::string_view piece, bool) { out += piece; });
    return out;
}

std::vector<SanitizedRun> sanitize_runs(std::string_view outside_text) {
    std::vector<SanitizedRun> runs;
    sanitize_into(outside_text, [&](std::string_view piece, bool substitute) {
        // Neighbouring pieces of the same kind merge, so ESC followed by BEL gives one substitute
        // run "^[^G".
        if (!runs.empty() && runs.back().substitute == substitute) runs.back().text += piece;
        else runs.push_back({std::string(piece), substitute});
    });
    return runs;
}

}  // namespace termkit::core
