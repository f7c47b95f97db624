/*
 * Plays terminal output into a cell buffer. Each chunk is joined to whatever the last one left
 * unfinished, then split at ESC bytes: plain runs are drawn cluster by cluster with the current
 * pen, and control sequences move the cursor, change the pen, erase or scroll. Chunks may break
 * anywhere, so an incomplete tail waits in pending_, while a cluster that was drawn but could
 * still grow is remembered with its start and drawn again. Sequences outside the supported set are
 * mostly counted, not reported as errors.
 */
#include "termkit/core/screen_model.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "termkit/core/text.hpp"

namespace termkit::core {
namespace {

// Splits at semicolons, with -1 for a field without digits, so callers can tell an omitted value
// from an explicit 0: "1;;3" gives {1, -1, 3}. The result has at least one element, since even ""
// gives {-1}; csi relies on that when it reads p[0].
std::vector<int> parse_params(std::string_view params) {
    std::vector<int> out;
    int value = -1;
    for (char c : params) {
        if (c == ';') {
            out.push_back(value);
            value = -1;
        } else if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
        }
    }
    out.push_back(value);
    return out;
}

// Zero counts as omitted, as well as -1 and an index past the end. With "\x1b[;5H" the row falls
// back to 1 while the column stays 5.
int param(const std::vector<int>& p, std::size_t i, int fallback) { return i < p.size() && p[i] > 0 ? p[i] : fallback; }

// Removing every attribute the pen lacks makes the style replace a cell's look rather than layer
// over it. Without the complement, plain text written over a bold cell would stay bold.
Style exact(const Pen& pen) { return Style{pen.fg, pen.bg, pen.attrs, ~pen.attrs}; }

// Length of an incomplete UTF-8 sequence at the end of `s`, or 0.
std::size_t incomplete_utf8_tail(std::string_view s) {
    // Three bytes back are enough, since a four-byte sequence that lacks its end has at most
    // three. For "a\xE4\xB8" the first step skips the continuation byte, the second finds a lead
    // that needs 3 bytes but has 2, and the result is 2.
    for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
        auto c = static_cast<unsigned char>(s[s.size() - back]);
        if ((c & 0xC0) == 0x80) continue;
        std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? back : 0;
    }
    return 0;
}

}  // namespace

ScreenModel::ScreenModel(int width, int height) : screen_(width, height), bottom_(height - 1) {}

// Rebuilds the buffer from the overlapping area. The scroll region returns to the full height, and
// the open cluster is dropped because its recorded position belongs to the old size; pending_
// survives, as unfinished bytes do not depend on the size.
void ScreenModel::resize(int width, int height) {
    Buffer next(width, height);
    for (int y = 0; y < std::min(height, screen_.height()); ++y)
        for (int x = 0; x < std::min(width, screen_.width()); ++x) {
            const Cell& c = screen_.cell(x, y);
            // The second half of a wide glyph holds no symbol of its own; copying it separately
            // would overwrite part of the glyph just placed.
            if (!c.is_continuation()) next.set_symbol(x, y, c.symbol, exact(c.pen));
        }
    screen_ = std::move(next);
    top_ = 0;
    bottom_ = height - 1;
    open_cluster_.clear();
    cursor_.x = std::min(cursor_.x, std::max(0, width - 1));
    cursor_.y = std::min(cursor_.y, std::max(0, height - 1));
}

void ScreenModel::feed(std::string_view bytes) {
    if (bytes.empty()) return;
    std::string data = pending_ + std::string(bytes);
    pending_.clear();
    // Replays the open cluster from its start so that an addition joins it. After "e", a combining
    // acute arrives as a new chunk: the cursor goes back from column 1 to 0, and both are drawn as
    // one cluster in one cell. An ESC closes the cluster, so the replay cannot run under a changed
    // pen or cursor.
    if (!open_cluster_.empty() && data[0] != '\x1b') {
        data.insert(0, open_cluster_);
        cursor_ = open_cluster_at_;
    }
    open_cluster_.clear();
    std::string_view s = data;
    std::size_t pos = 0;
    while (pos < s.size()) {
        if (s[pos] != '\x1b') {
            std::size_t end = s.find('\x1b', pos);
            if (end == std::string_view::npos) end = s.size();
            std::string_view run = s.substr(pos, end - pos);
            // Only a run that reaches the end of the data can have a cut character; before an ESC,
            // a short sequence can no longer be completed. The cut bytes go to pending_ and are
            // kept from the grapheme cursor.
            if (end == s.size()) {
                std::size_t tail = incomplete_utf8_tail(run);
                pending_ = std::string(run.substr(run.size() - tail));
                run.remove_suffix(tail);
            }
            text(run, end == s.size());
            pos = end;
            continue;
        }
        if (pos + 1 >= s.size()) {
            pending_ = std::string(s.substr(pos));
            return;
        }
        if (s[pos + 1] != '[') {
            ++unknown_;
            pos += 2;
            continue;
        }
        std::size_t end = pos + 2;
        while (end < s.size() && !(s[end] >= 0x40 && s[end] <= 0x7E)) ++end;
        // No final byte yet: the sequence is kept from its ESC on and parsed again from there.
        // "\x1b[3" followed by "1m" thus acts as a single "\x1b[31m".
        if (end >= s.size()) {
            pending_ = std::string(s.substr(pos));
            return;
        }
        csi(s.substr(pos + 2, end - pos - 2), s[end]);
        pos = end + 1;
    }
}

void ScreenModel::text(std::string_view run, bool open_end) {
    GraphemeCursor cursor(run);
    Grapheme g;
    // The run's size serves as "no cluster seen", so an empty run leaves nothing open. Inside the
    // loop, last_at is taken before drawing, because a replay must start where the cluster began,
    // not after it.
    std::size_t last_start = run.size();
    Position last_at = cursor_;
    while (cursor.next(g)) {
        last_start = static_cast<std::size_t>(g.text.data() - run.data());
        last_at = cursor_;
        if (g.width == 0) continue;                           // takes no cell (a prepended mark may yet get its base)
        if (cursor_.x + g.width > screen_.width()) continue;  // autowrap off: nothing fits
        screen_.set_symbol(cursor_.x, cursor_.y, g.text, exact(pen_));
        // The cursor sticks in the last column, where further narrow characters overwrite each
        // other: "abcdefg" on a row of width 5 ends as "abcdg" with the cursor at column 4.
        cursor_.x = std::min(cursor_.x + g.width, screen_.width() - 1);
    }
    if (open_end && last_start < run.size()) {
        open_cluster_ = std::string(run.substr(last_start));
        open_cluster_at_ = last_at;
    }
}

// Blanks columns x0 up to but not including x1. Clearing alone would leave the default background,
// so the pen's background is laid over the blanks, as terminals with background colour erase do.
void ScreenModel::erase(int x0, int x1, int y) {
    Style blank{Color{}, pen_.bg, Attr::None, ~Attr::None};
    screen_.clear({x0, y, x1 - x0, 1});
    screen_.set_style({x0, y, x1 - x0, 1}, blank);
}

void ScreenModel::scroll(int n) {
    int rows = bottom_ - top_ + 1;
    screen_.shift_rows(top_, bottom_, -n);
    // New rows take the current background.
    int fresh = std::min(std::abs(n), rows);
    // Rows exposed by upward scrolling lie at the bottom of the region, otherwise at the top. With
    // region 2 to 5 and n = 3, rows 3 to 5 are fresh; with n = -1, only row 2 is. Capping the
    // count at the region's height keeps the erasing inside it.
    int first = n > 0 ? bottom_ + 1 - fresh : top_;
    for (int y = first; y < first + fresh; ++y) erase(0, screen_.width(), y);
}

void ScreenModel::csi(std::string_view params, char final) {
    if (!params.empty() && params[0] == '?') {
        auto p = parse_params(params.substr(1));
        if (p.size() == 1 && p[0] == 25 && (final == 'h' || final == 'l')) cursor_visible_ = final == 'h';
        else if (final != 'h' && final != 'l') ++unknown_;
        return;  // other private modes (sync output, alt screen, mouse) do not change cells
    }
    auto p = parse_params(params);
    int w = screen_.width(), h = screen_.height();
    switch (final) {
        // Parameters are row first and 1-based, while Position is column first and 0-based: "3;5H"
        // gives x = 4, y = 2. Clamping keeps oversized values on the screen.
        case 'H': cursor_ = {std::clamp(param(p, 1, 1) - 1, 0, w - 1), std::clamp(param(p, 0, 1) - 1, 0, h - 1)}; break;
        case 'C': cursor_.x = std::min(cursor_.x + param(p, 0, 1), w - 1); break;
        case 'm': sgr(params); break;
        case 'K':
            // Accepts an omitted value (-1) or 0, both of which mean from the cursor to the end of
            // the row.
            if (p[0] <= 0) erase(cursor_.x, w, cursor_.y);
            else ++unknown_;
            break;
        case 'J':
            if (p[0] == 2) {
                for (int y = 0; y < h; ++y) erase(0, w, y);
            } else {
                ++unknown_;
            }
            break;
        case 'r':
            // Converts to 0-based inclusive rows: "2;10r" on 24 rows gives 1 to 9. A region of
            // fewer than two rows falls back to the full screen, and setting a region also homes
            // the cursor.
            top_ = param(p, 0, 1) - 1;
            bottom_ = std::min(param(p, 1, h), h) - 1;
            if (top_ >= bottom_) top_ = 0, bottom_ = h - 1;
            cursor_ = {0, 0};
            break;
        case 'S': scroll(param(p, 0, 1)); break;
        case 'T': scroll(-param(p, 0, 1)); break;
        default: ++unknown_;
    }
}

void ScreenModel::sgr(std::string_view params) {
    auto p = parse_params(params);
    for (std::size_t i = 0; i < p.size(); ++i) {
        // An omitted field acts as 0, so a bare "\x1b[m" resets the pen.
        int c = std::max(p[i], 0);
        // Takes the loop index by reference to consume the colour's own parameters. In
        // "38;5;208;1" it moves i from 0 to 2, and the loop goes on with 1 as bold; without this,
        // 5 would turn on blinking.
        auto color_at = [&](std::size_t& j) {
            // 38;5;n / 48;5;n
            Color color;
            if (j + 2 < p.size() && p[j + 1] == 5) color = Color::palette(static_cast<std::uint8_t>(p[j + 2]));
            else ++unknown_;
            j += 2;
            return color;
        };
        switch (c) {
            case 0: pen_ = Pen{}; break;
            case 1: pen_.attrs |= Attr::Bold; break;
            case 2: pen_.attrs |= Attr::Dim; break;
            case 3: pen_.attrs |= Attr::Italic; break;
            case 4: pen_.attrs |= Attr::Underline; break;
            case 5: pen_.attrs |= Attr::Blink; break;
            case 7: pen_.attrs |= Attr::Reverse; break;
            case 8: pen_.attrs |= Attr::Hidden; break;
            case 9: pen_.attrs |= Attr::Strikethrough; break;
            // Bold and dim share one off code, so both go.
            case 22: pen_.attrs = pen_.attrs & ~(Attr::Bold | Attr::Dim); break;
            case 23: pen_.attrs = pen_.attrs & ~Attr::Italic; break;
            case 24: pen_.attrs = pen_.attrs & ~Attr::Underline; break;
            case 25: pen_.attrs = pen_.attrs & ~Attr::Blink; break;
            case 27: pen_.attrs = pen_.attrs & ~Attr::Reverse; break;
            case 28: pen_.attrs = pen_.attrs & ~Attr::Hidden; break;
            case 29: pen_.attrs = pen_.attrs & ~Attr::Strikethrough; break;
            case 38: pen_.fg = color_at(i); break;
            case 39: pen_.fg = Color{}; break;
            case 48: pen_.bg = color_at(i); break;
            case 49: pen_.bg = Color{}; break;
            default:
                if (c >= 30 && c <= 37) pen_.fg = Color::palette(static_cast<std::uint8_t>(c - 30));
                else if (c >= 40 && c <= 47) pen_.bg = Color::palette(static_cast<std::uint8_t>(c - 40));
                else if (c >= 90 && c <= 97) pen_.fg = Color::palette(static_cast<std::uint8_t>(c - 90 + 8));
                else if (c >= 100 && c <= 107) pen_.bg = Color::palette(static_cast<std::uint8_t>(c - 100 + 8));
                else ++unknown_;
        }
    }
}

}  // namespace termkit::core
