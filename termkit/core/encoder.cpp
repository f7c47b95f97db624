/*
 * Compares a new frame with the last one shown, front_, and appends escape sequences and glyphs
 * for cells that differ. encode first clears the screen if front_ is unknown or has another size,
 * then passes the rows to encode_row, which skips equal cells and calls move_to and set_pen before
 * it writes a glyph. pen_ and cursor_ mirror the terminal's own state so that redundant sequences
 * can be left out; when empty, they force a full pen or an absolute move. front_ is replaced at
 * the end, since the rows are compared with it.
 */
#include "termkit/core/encoder.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>

namespace termkit::core {
namespace {

constexpr std::string_view csi = "\x1b[";
constexpr int el_threshold = 8;

// SGR parameters are built on the stack: the longest ("0;1;2;3;4;5;7;8;9;38;5;255;48;5;255") fits.
struct Params {
    std::array<char, 64> text;
    std::size_t size = 0;

    void raw(std::string_view s) {
        for (char c : s) text[size++] = c;
    }
    void number(int value) {
        auto [end, ec] = std::to_chars(text.data() + size, text.data() + text.size(), value);
        size = static_cast<std::size_t>(end - text.data());
    }
    void param(int code) {
        if (size > 0) text[size++] = ';';
        number(code);
    }
    // With base 30 and bright_base 90, index 1 gives 31, index 9 gives 91, index 200 gives
    // 38;5;200 and the default colour gives 39.
    void color(const Color& color, int base, int bright_base) {
        if (color.is_default()) {
            param(base + 9);
        } else if (color.index() < 8) {
            param(base + color.index());
        } else if (color.index() < 16) {
            param(bright_base + color.index() - 8);
        } else {
            param(base + 8);
            raw(";5;");
            number(color.index());
        }
    }
    std::string_view view() const { return {text.data(), size}; }
};

void append_int(std::string& out, int value) {
    std::array<char, 12> digits;
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), end);
}

struct AttrCode {
    Attr attr;
    int on;
    int off;
};
// Bold and dim share the off code 22, so delta_params treats them apart from the rest.
constexpr std::array<AttrCode, 8> attr_codes = {{
    {Attr::Bold, 1, 22},
    {Attr::Dim, 2, 22},
    {Attr::Italic, 3, 23},
    {Attr::Underline, 4, 24},
    {Attr::Blink, 5, 25},
    {Attr::Reverse, 7, 27},
    {Attr::Hidden, 8, 28},
    {Attr::Strikethrough, 9, 29},
}};

// Parameters that set `to` from scratch ("0" first).
Params full_params(const Pen& to) {
    Params p;
    p.param(0);
    for (const auto& c : attr_codes)
        if (has(to.attrs, c.attr)) p.param(c.on);
    if (!to.fg.is_default()) p.color(to.fg, 30, 90);
    if (!to.bg.is_default()) p.color(to.bg, 40, 100);
    return p;
}

// Parameters that change `from` into `to`.
Params delta_params(const Pen& from, const Pen& to) {
    Params p;
    Attr removed = from.attrs & ~to.attrs;
    Attr added = to.attrs & ~from.attrs;
    Attr intensity = Attr::Bold | Attr::Dim;
    if (has(removed, intensity)) {
        // Going from bold and dim to dim alone gives "22;2".
        p.param(22);  // clears bold and dim together; re-add the one still wanted
        added |= to.attrs & intensity;
    }
    for (const auto& c : attr_codes)
        if (c.off != 22 && has(removed, c.attr)) p.param(c.off);
    for (const auto& c : attr_codes)
        if (has(added, c.attr)) p.param(c.on);
    if (from.fg != to.fg) p.color(to.fg, 30, 90);
    if (from.bg != to.bg) p.color(to.bg, 40, 100);
    return p;
}

bool is_blank_default(const Cell& c) { return c.width == 1 && c.symbol == " " && c.pen == Pen{}; }

// Code point starting at s[pos], advancing pos; false for an invalid byte.
bool next_code_point(std::string_view s, std::size_t& pos, utf8proc_int32_t& cp) {
    // The result is 0 at the end of the input and negative for malformed bytes; pos stays put in
    // both cases.
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                              static_cast<utf8proc_ssize_t>(s.size() - pos), &cp);
    if (n <= 0) return false;
    pos += static_cast<std::size_t>(n);
    return true;
}

// Whether `symbol` sent straight after `before` would merge with it into one cluster on the
// terminal (two regional indicators make a flag, a joiner binds what follows). Walks the code
// points as the segmenter does, without building the joined text.
bool joins(std::string_view before, std::string_view symbol) {
    // Both strings must be non-empty, as their bytes are read without a check.
    if (static_cast<unsigned char>(before.back()) < 0x80 && static_cast<unsigned char>(symbol.front()) < 0x80)
        return false;  // printable ASCII never joins
    // The state runs through all of `before` because the answer can depend on more than its last
    // code point: a second regional indicator joins a lone one, but a third does not join a
    // finished pair.
    utf8proc_int32_t state = 0, last = 0, cp = 0;
    std::size_t pos = 0;
    if (!next_code_point(before, pos, last)) return false;
    while (pos < before.size()) {
        if (!next_code_point(before, pos, cp)) return false;
        utf8proc_grapheme_break_stateful(last, cp, &state);
        last = cp;
    }
    pos = 0;
    return next_code_point(symbol, pos, cp) && !utf8proc_grapheme_break_stateful(last, cp, &state);
}

// Whether the glyph at x joins the one to its left. Such a glyph is placed with a cursor move,
// which ends the text the terminal is clustering.
bool joins_left(const Buffer& back, int x, int y) {
    int left = x - 1;
    // The right half of a wide glyph is a continuation cell, so the glyph's symbol is one cell
    // further left.
    if (left >= 0 && back.cell(left, y).is_continuation()) --left;
    return left >= 0 && joins(back.cell(left, y).symbol, back.cell(x, y).symbol);
}

}  // namespace

void Encoder::invalidate() { front_known_ = false; }

void Encoder::assume_cleared(Size size) {
    front_.resize(size.width, size.height);
    front_known_ = true;
    pen_.reset();
    cursor_.reset();
}

void Encoder::forget_cursor() {
    // Anything but Unknown could match the next frame's wish, and encode would then send no show
    // or hide sequence.
    cursor_visible_ = Visibility::Unknown;
    cursor_.reset();
    pen_.reset();
}

void Encoder::move_to(const Buffer& back, int x, int y, std::string& out) {
    if (cursor_ && cursor_->y == y && cursor_->x <= x) {
        int gap = x - cursor_->x;
        if (gap == 0) return;
        // For gaps up to 4 a forward move takes 3 or 4 bytes, so repeating the skipped characters
        // can be as short. That is done only if they are on screen already, use the current pen
        // and do not cluster with their left neighbour.
        bool resend = gap <= 4;
        for (int cx = cursor_->x; resend && cx < x; ++cx) {
            const Cell& c = back.cell(cx, y);
            resend = c.width == 1 && c == front_.cell(cx, y) && pen_ && c.pen == *pen_ && !joins_left(back, cx, y);
        }
        if (resend) {
            for (int cx = cursor_->x; cx < x; ++cx) out += back.cell(cx, y).symbol;
        } else {
            out += csi;
            if (gap > 1) append_int(out, gap);
            out += 'C';
        }
    } else {
        out += csi;
        // Terminal coordinates start at 1 and missing ones default to 1: (0,0) becomes CSI H,
        // (0,3) CSI 4H and (5,0) CSI 1;6H.
        if (y > 0 || x > 0) append_int(out, y + 1);
        if (x > 0) {
            out += ';';
            append_int(out, x + 1);
        }
        out += 'H';
    }
    cursor_ = Position{x, y};
}

void Encoder::set_pen(const Pen& wanted, std::string& out) {
    if (depth_ == ColorDepth::Palette256) return write_pen(wanted, out);
    // Downgrading comes before the comparison in write_pen, so two colours that end up the same at
    // this depth cause no pen change.
    write_pen(Pen{downgrade(wanted.fg, depth_), downgrade(wanted.bg, depth_), wanted.attrs}, out);
}

void Encoder::write_pen(const Pen& pen, std::string& out) {
    // Equal pens must stop here, because their delta is empty and CSI m without parameters resets
    // everything.
    if (pen_ && *pen_ == pen) return;
    Params params = full_params(pen);
    if (pen_) {
        Params delta = delta_params(*pen_, pen);
        // The shorter form wins. From bold red to plain red the delta "22" beats "0;31"; from bold
        // to the default pen "0" beats "22", and is then sent as a bare CSI m.
        if (delta.size <= params.size) params = delta;
    }
    out += csi;
    if (params.view() != "0") out += params.view();
    out += 'm';
    pen_ = pen;
}

void Encoder::encode_row(const Buffer& back, int y, std::string& out) {
    int width = back.width();
    // Start of the run of blank default cells that ends the row.
    int blank_tail = width;
    while (blank_tail > 0 && is_blank_default(back.cell(blank_tail - 1, y))) --blank_tail;
    for (int x = 0; x < width;) {
        const Cell& cell = back.cell(x, y);
        if (cell.is_continuation()) {  // only reachable if the row starts inside a glyph
            ++x;
            continue;
        }
        int w = cell.width;
        // A wide glyph is also redrawn when just its second cell differs, for instance where a
        // narrow character stood before.
        bool changed =
            cell != front_.cell(x, y) || (w == 2 && x + 1 < width && back.cell(x + 1, y) != front_.cell(x + 1, y));
        if (!changed) {
            x += w;
            continue;
        }
        // From here on the new row is blank, so one erase can replace many spaces. Removing an
        // 11-letter word at the end of a row takes the erase; removing 5 letters writes 5 spaces.
        if (x >= blank_tail) {
            int differing = 0;
            for (int cx = x; cx < width; ++cx) differing += back.cell(cx, y) != front_.cell(cx, y);
            if (differing >= el_threshold) {
                move_to(back, x, y, out);
                // Many terminals erase with the current background colour, so the default pen has
                // to be active first.
                set_pen(Pen{}, out);
                out += csi;
                out += 'K';
                return;
            }
        }
        // With the cursor already at x, move_to would send nothing and the terminal would merge
        // the two glyphs. Forgetting the position forces an absolute move between them.
        if (joins_left(back, x, y)) cursor_.reset();
        move_to(back, x, y, out);
        set_pen(cell.pen, out);
        out += cell.symbol;
        cursor_->x += w;
        // After the last column a terminal may hold the cursor there until the next glyph wraps,
        // and an uncertain width leaves the column in doubt. The next glyph then gets an absolute
        // move.
        if (cursor_->x >= width || cell.uncertain_width) cursor_.reset();
        x += w;
    }
}

void Encoder::encode(const Buffer& back, std::optional<Position> cursor, std::string& out) {
    std::size_t start = out.size();
    if (sync_) out += "\x1b[?2026h";
    std::size_t body = out.size();
    if (!front_known_ || front_.size() != back.size()) {
        // The pen is reset before the clear so that no leftover background fills the screen. The
        // fields below record the resulting state.
        out += "\x1b[0m\x1b[H\x1b[2J";
        front_.resize(back.width(), back.height());
        front_known_ = true;
        pen_ = Pen{};
        cursor_ = Position{0, 0};
    }
    for (int y = 0; y < back.height(); ++y) encode_row(back, y, out);
    if (cursor && back.contains(cursor->x, cursor->y)) {
        if (cursor_ != cursor || cursor_visible_ != Visibility::Shown) {
            // Dropping the known position makes move_to use an absolute move rather than resend
            // characters.
            cursor_.reset();
            move_to(back, cursor->x, cursor->y, out);
        }
        if (cursor_visible_ != Visibility::Shown) out += "\x1b[?25h";
        cursor_visible_ = Visibility::Shown;
    } else if (cursor_visible_ != Visibility::Hidden) {
        out += "\x1b[?25l";
        cursor_visible_ = Visibility::Hidden;
    }
    // Nothing followed the opening of the synchronized update, so it is taken back and an idle
    // frame costs no bytes.
    if (out.size() == body) {
        out.resize(start);
        return;
    }
    if (sync_) out += "\x1b[?2026l";
    front_ = back;
}

}  // namespace termkit::core
