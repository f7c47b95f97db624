/*
 * Turns raw terminal input into key, mouse, paste, focus and cursor position events. feed()
 * appends bytes to pending_, and next() decodes the unread part from start_ until it has an event
 * or needs more input. The decode functions change no state: they report a Step with a status and
 * a length, and next() consumes the bytes and updates the flags. An unfinished sequence outside a
 * paste waits for timeout_ after the last feed, then expire() settles what it means. Callers pass
 * the time in, so nothing here reads a clock.
 */
#include "termkit/core/decoder.hpp"

#include <utf8proc.h>

#include <cstdlib>
#include <vector>

#include "termkit/core/text.hpp"

namespace termkit::core {
namespace {

constexpr char esc = '\x1b';
constexpr char32_t replacement = 0xFFFD;
constexpr std::string_view paste_end = "\x1b[201~";
// In bytes, measured on the raw input before newlines are normalised.
constexpr std::size_t max_paste_part = 1 << 20;

// A parameter of 5 leaves 4, which is Ctrl in xterm's numbering. The cast relies on Mod using the
// same bit values; bits above the lowest four are dropped.
Mod modifiers_from_param(int param) {  // xterm: 1 + bit set
    return param > 1 ? static_cast<Mod>((param - 1) & 0x0F) : Mod::None;
}

// A single byte below 0x80 as a key.
KeyEvent byte_key(unsigned char b) {
    switch (b) {
        case 0x00: return char_key(' ', Mod::Ctrl);
        case 0x08:
        case 0x7F: return key(KeyCode::Backspace);
        case 0x09: return key(KeyCode::Tab);
        case 0x0A:
        case 0x0D: return key(KeyCode::Enter);
        case 0x1B: return key(KeyCode::Esc);
        default: break;
    }
    // Ctrl with a letter sends the letter's position in the alphabet, so 0x03 becomes Ctrl+c. Tab,
    // Enter and Backspace share this range and were taken out by the switch.
    if (b >= 0x01 && b <= 0x1A) return char_key(static_cast<char32_t>('a' + b - 1), Mod::Ctrl);
    if (b >= 0x1C && b <= 0x1F) return char_key(static_cast<char32_t>('4' + b - 0x1C), Mod::Ctrl);
    return char_key(b);
}

// Returns 0 for a byte that cannot start a character of several bytes: a continuation byte, 0xC0,
// 0xC1 or anything above 0xF4.
std::size_t utf8_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// A code point that may not reach the program as typed text: C0, DEL, C1 or a surrogate.
bool is_control_or_surrogate(int cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0xD800 && cp <= 0xDFFF);
}

// An omitted value is held as -1, so get() can tell it from an explicit 0 and return the caller's
// fallback.
struct Params {
    std::vector<std::vector<int>> values;  // ';'-separated, each with ':' sub-parameters
    int get(std::size_t i, int fallback = 0, std::size_t sub = 0) const {
        if (i >= values.size() || sub >= values[i].size() || values[i][sub] < 0) return fallback;
        return values[i][sub];
    }
    std::size_t size() const { return values.size(); }
};

// An empty string gives no parameters, while ";" gives two omitted ones. "5:3;7" gives {5, 3} and
// {7}.
Params parse_params(std::string_view s) {
    Params p;
    if (s.empty()) return p;
    p.values.emplace_back(1, -1);
    for (char c : s) {
        if (c == ';') {
            p.values.emplace_back(1, -1);
        } else if (c == ':') {
            p.values.back().push_back(-1);
        } else if (c >= '0' && c <= '9') {
            int& v = p.values.back().back();
            v = (v < 0 ? 0 : v) * 10 + (c - '0');
            // Clamping after each digit keeps the next multiplication by ten within int, however
            // many digits arrive.
            if (v > 1000000) v = 1000000;
        }
    }
    return p;
}

// Decodes the button value shared by the three mouse encodings; the callers have already removed
// any offset from b and made x and y start at 0.
MouseEvent mouse_event(int b, int x, int y, bool release) {
    MouseEvent m;
    m.x = x < 0 ? 0 : x;
    m.y = y < 0 ? 0 : y;
    Mod mods = Mod::None;
    if (b & 4) mods = mods | Mod::Shift;
    if (b & 8) mods = mods | Mod::Alt;
    if (b & 16) mods = mods | Mod::Ctrl;
    m.mods = mods;
    // Moves bits 6 and 7 down to sit above the two button bits. For b = 65 this gives 1 | 4 = 5,
    // which is WheelDown.
    int low = (b & 3) | ((b & 0xC0) >> 4);
    if (low >= 4 && low <= 7) {
        static constexpr MouseKind wheels[] = {MouseKind::WheelUp, MouseKind::WheelDown, MouseKind::WheelLeft,
                                               MouseKind::WheelRight};
        m.kind = wheels[low - 4];
        return m;
    }
    m.button = low == 0   ? MouseButton::Left
               : low == 1 ? MouseButton::Middle
               : low == 2 ? MouseButton::Right
                          : MouseButton::None;
    // Bit 5 marks motion: 32 is a drag with the left button, 35 a move with none held. Without
    // motion, button value 3 means a release, since the older encodings do not say which button
    // went up.
    if (b & 32) m.kind = m.button == MouseButton::None ? MouseKind::Move : MouseKind::Drag;
    else if (release || m.button == MouseButton::None) m.kind = MouseKind::Release;
    else m.kind = MouseKind::Press;
    return m;
}

std::optional<KeyEvent> tilde_key(int code) {
    switch (code) {
        case 1:
        case 7: return key(KeyCode::Home);
        case 2: return key(KeyCode::Insert);
        case 3: return key(KeyCode::Delete);
        case 4:
        case 8: return key(KeyCode::End);
        case 5: return key(KeyCode::PageUp);
        case 6: return key(KeyCode::PageDown);
        default: break;
    }
    // F1-F5 = 11-15, F6-F10 = 17-21, F11-F14 = 23-26, F15-F16 = 28-29, F17-F20 = 31-34.
    static constexpr int codes[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
    // The position in the table gives the key number, which absorbs the gaps in the codes: 15 is
    // at index 4 and means F5, 17 at index 5 means F6.
    for (int i = 0; i < 20; ++i)
        if (codes[i] == code) return function_key(i + 1);
    return std::nullopt;
}

std::optional<KeyEvent> letter_key(char final) {
    switch (final) {
        case 'A': return key(KeyCode::Up);
        case 'B': return key(KeyCode::Down);
        case 'C': return key(KeyCode::Right);
        case 'D': return key(KeyCode::Left);
        case 'H': return key(KeyCode::Home);
        case 'F': return key(KeyCode::End);
        case 'E': return key(KeyCode::KeypadBegin);
        case 'P': return function_key(1);
        case 'Q': return function_key(2);
        case 'R': return function_key(3);
        case 'S': return function_key(4);
        default: return std::nullopt;
    }
}

std::optional<KeyEvent> ss3_key(char c) {
    if (auto k = letter_key(c)) return k;
    if (c == 'M') return key(KeyCode::Enter);
    // Keypad in application mode: j..y = * + , - . / 0..9, X = '='.
    if (c == 'X') return char_key('=');
    if (c >= 'j' && c <= 'y') return char_key(static_cast<char32_t>("*+,-./0123456789"[c - 'j']));
    return std::nullopt;
}

// Turns CR LF and a lone CR into LF, then sanitises line by line so that the line breaks
// themselves never pass through sanitize(). "a\r\nb\rc" becomes three lines.
std::string paste_text(std::string_view raw) {
    std::string normalised;
    normalised.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            normalised += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else {
            normalised += raw[i];
        }
    }
    std::string out;
    std::size_t start = 0;
    while (true) {
        std::size_t end = normalised.find('\n', start);
        // On the last line `end` is npos; the huge count is cut to the rest of the text by substr.
        out += sanitize(std::string_view(normalised).substr(start, end - start));
        if (end == std::string::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

}  // namespace

// The variable counts only if the whole value is a number from 0 to 10000; otherwise the default
// applies. It is longer over SSH, where the bytes of one key can arrive further apart.
std::chrono::milliseconds Decoder::default_esc_timeout() {
    if (const char* v = std::getenv("TERMKIT_ESC_TIMEOUT_MS")) {
        char* end = nullptr;
        long ms = std::strtol(v, &end, 10);
        if (end != v && *end == '\0' && ms >= 0 && ms <= 10000) return std::chrono::milliseconds(ms);
    }
    bool ssh = std::getenv("SSH_TTY") != nullptr || std::getenv("SSH_CONNECTION") != nullptr;
    return std::chrono::milliseconds(ssh ? 100 : 50);
}

void Decoder::feed(std::string_view bytes, Clock::time_point now) {
    if (bytes.empty()) return;
    // Everything before was consumed, so the buffer can restart at 0 without moving bytes.
    if (start_ > 0 && start_ == pending_.size()) {
        pending_.clear();
        start_ = 0;
    }
    pending_ += bytes;
    // New bytes restart the wait for an unfinished sequence, so the timeout runs from the latest
    // input and not from the first byte.
    last_feed_ = now;
    deadline_.reset();
}

// Returns one event per call, so callers repeat it until it returns nothing. If that is because a
// sequence is unfinished outside a paste, deadline_ holds the time at which calling again will
// resolve it.
std::optional<Event> Decoder::next(Clock::time_point now) {
    while (start_ < pending_.size()) {
        std::string_view s = std::string_view(pending_).substr(start_);
        Step step = decode(s);
        if (step.status == Status::Incomplete) {
            if (in_paste_) return std::nullopt;  // a paste has no deadline
            if (now < last_feed_ + timeout_) {
                deadline_ = last_feed_ + timeout_;
                return std::nullopt;
            }
            step = expire(s);
        }
        start_ += step.length;
        // Consumed bytes are erased only when they outnumber the unread ones, so each erase moves
        // fewer bytes than were consumed and long input does not cost quadratic time.
        if (start_ > 4096 && start_ * 2 > pending_.size()) {
            pending_.erase(0, start_);
            start_ = 0;
        }
        if (step.status == Status::Skip) continue;
        if (step.status == Status::PasteStart) {
            in_paste_ = true;
            continue;
        }
        // A paste part also carries a PasteEvent but has status PastePart, so the decoder stays in
        // the paste until the end marker arrives.
        if (step.status == Status::Event && std::holds_alternative<PasteEvent>(step.event)) in_paste_ = false;
        // The awaited report has come; from here on a sequence ending in R is read as F3 again.
        if (std::holds_alternative<CursorPositionEvent>(step.event)) cpr_expected_ = false;
        deadline_.reset();
        return step.event;
    }
    pending_.clear();
    start_ = 0;
    deadline_.reset();
    return std::nullopt;
}

Decoder::Step Decoder::decode(std::string_view s) const {
    if (in_paste_) return decode_paste(s);
    auto b = static_cast<unsigned char>(s[0]);
    if (b == static_cast<unsigned char>(esc)) return decode_escape(s);
    if (b < 0x80) return {Status::Event, 1, byte_key(b)};
    std::size_t need = utf8_length(b);
    if (need == 0) return {Status::Event, 1, char_key(replacement)};
    // Checked before the length, so a broken character is reported at once without waiting for
    // more bytes. Only the lead byte is consumed: 0xC3 followed by 'A' gives U+FFFD and then the
    // key A.
    for (std::size_t i = 1; i < need && i < s.size(); ++i)
        if (!is_continuation(static_cast<unsigned char>(s[i]))) return {Status::Event, 1, char_key(replacement)};
    if (s.size() < need) return {Status::Incomplete};
    utf8proc_int32_t cp = 0;
    auto n =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()), static_cast<utf8proc_ssize_t>(need), &cp);
    // Catches sequences with the right shape but no valid value, such as overlong forms and
    // surrogates.
    if (n != static_cast<utf8proc_ssize_t>(need)) return {Status::Event, 1, char_key(replacement)};
    if (is_control_or_surrogate(cp)) return {Status::Skip, need};  // a C1 control sent as UTF-8
    return {Status::Event, need, char_key(static_cast<char32_t>(cp))};
}

Decoder::Step Decoder::decode_escape(std::string_view s) const {
    if (s.size() < 2) return {Status::Incomplete};
    char c = s[1];
    if (c == '[') return decode_csi(s);
    if (c == 'O') {
        if (s.size() < 3) return {Status::Incomplete};
        if (auto k = ss3_key(s[2])) return {Status::Event, 3, *k};
        return {Status::Skip, 3};
    }
    if (c == ']' || c == 'P' || c == '_') {  // OSC, DCS, APC: replies we do not use
        // These strings end with BEL or with ESC and a backslash; the whole reply is dropped so
        // that its content does not show up as typed keys.
        for (std::size_t i = 2; i < s.size(); ++i) {
            if (s[i] == '\x07') return {Status::Skip, i + 1};
            if (s[i] == esc && i + 1 < s.size() && s[i + 1] == '\\') return {Status::Skip, i + 2};
        }
        return {Status::Incomplete};
    }
    if (c == esc) {  // Alt plus a sequence, or Esc pressed twice
        // The third byte decides. ESC ESC [ A becomes Alt+Up, while ESC ESC x yields a plain Esc
        // first and leaves the second ESC to pair with x.
        if (s.size() < 3) return {Status::Incomplete};
        if (s[2] != '[' && s[2] != 'O') return {Status::Event, 1, key(KeyCode::Esc)};
    }
    // Decodes what follows the ESC as if it stood alone, adds Alt if that is a key, and counts the
    // ESC in the length. An incomplete rest is passed up unchanged so that next() waits.
    Step inner = decode(s.substr(1));
    if (inner.status == Status::Incomplete) return inner;
    auto* k = std::get_if<KeyEvent>(&inner.event);
    if (k && inner.status == Status::Event) k->mods = k->mods | Mod::Alt;
    inner.length += 1;
    return inner;
}

Decoder::Step Decoder::decode_csi(std::string_view s) const {
    if (s.size() < 3) return {Status::Incomplete};
    // Must come before the general scan: M is a valid final byte, so the scan would end there and
    // leave the three raw bytes to be read as keys. They carry an offset of 32, and coordinates
    // also count from 1, so byte 33 is column 0.
    if (s[2] == 'M') {  // X10 mouse: three raw bytes
        if (s.size() < 6) return {Status::Incomplete};
        int b = static_cast<unsigned char>(s[3]) - 32;
        int x = static_cast<unsigned char>(s[4]) - 33;
        int y = static_cast<unsigned char>(s[5]) - 33;
        return {Status::Event, 6, mouse_event(b, x, y, false)};
    }
    // Splits the sequence into parameter bytes, intermediate bytes and one final byte, and asks
    // for more input until the final byte is there.
    std::size_t i = 2;
    while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
    std::size_t params_end = i;
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
    if (i >= s.size()) return {Status::Incomplete};
    char final = s[i];
    std::size_t length = i + 1;
    // The offending byte is not consumed, so an ESC that interrupts a sequence still starts the
    // next one: ESC [ 1 ESC [ A gives Up.
    if (final < 0x40 || final > 0x7E) return {Status::Skip, i};  // broken sequence: drop it
    std::string_view raw = s.substr(2, params_end - 2);
    std::string_view intermediates = s.substr(params_end, i - params_end);
    char prefix = !raw.empty() && (raw[0] == '<' || raw[0] == '=' || raw[0] == '>' || raw[0] == '?') ? raw[0] : 0;
    Params p = parse_params(prefix ? raw.substr(1) : raw);
    if (!intermediates.empty()) return {Status::Skip, length};

    if (prefix == '<') {  // SGR mouse
        if ((final != 'M' && final != 'm') || p.size() < 3) return {Status::Skip, length};
        return {Status::Event, length, mouse_event(p.get(0), p.get(1) - 1, p.get(2) - 1, final == 'm')};
    }
    if (prefix) return {Status::Skip, length};  // DA1, DECRPM and other replies

    // The second parameter holds the modifiers when present: CSI 1;5A is Ctrl+Up, and CSI A falls
    // back to 1, meaning none.
    Mod mods = modifiers_from_param(p.get(1, 1));
    switch (final) {
        case 'M':  // urxvt mouse: CSI b;x;y M
            // This form adds 32 to the button value, as X10 does, but writes its numbers in
            // decimal.
            if (p.size() < 3) return {Status::Skip, length};
            return {Status::Event, length, mouse_event(p.get(0) - 32, p.get(1) - 1, p.get(2) - 1, false)};
        case 'Z': return {Status::Event, length, key(KeyCode::BackTab, Mod::Shift)};
        case 'I':
        case 'O':
            if (p.size() != 0) return {Status::Skip, length};
            return {Status::Event, length, FocusEvent{final == 'I'}};
        case '~': {
            int code = p.get(0);
            // Only reports the start; next() sets in_paste_, after which decode() sends all input
            // to decode_paste().
            if (code == 200) return {Status::PasteStart, length};
            auto k = tilde_key(code);
            if (!k) return {Status::Skip, length};
            k->mods = mods;
            return {Status::Event, length, *k};
        }
        case 'u': {  // kitty keyboard protocol: code;mods:event
            int code = p.get(0);
            KeyEvent k = code == 13    ? key(KeyCode::Enter)
                         : code == 27  ? key(KeyCode::Esc)
                         : code == 9   ? key(KeyCode::Tab)
                         : code == 127 ? key(KeyCode::Backspace)
                                       : char_key(static_cast<char32_t>(code));
            // A missing code reads as 0 and is dropped here with the other control values. The
            // four named keys pass because they are no longer Char.
            if (code > 0x10FFFF || (k.code == KeyCode::Char && is_control_or_surrogate(code)))
                return {Status::Skip, length};
            k.mods = mods;
            // The event type is a sub-parameter of the modifiers: CSI 97;5:3u is the release of
            // Ctrl+a. Without it the event is a press.
            int kind = p.get(1, 1, 1);
            k.kind = kind == 2 ? KeyKind::Repeat : kind == 3 ? KeyKind::Release : KeyKind::Press;
            return {Status::Event, length, k};
        }
        case 'R':
            // CSI 1;5R can be Ctrl+F3 or a cursor report, so it is a report only while one is
            // expected. The row comes first and both count from 1: CSI 12;40R gives x = 39, y =
            // 11.
            if (cpr_expected_ && p.size() == 2)
                return {Status::Event, length, CursorPositionEvent{p.get(1, 1) - 1, p.get(0, 1) - 1}};
            break;
        default: break;
    }
    if (auto k = letter_key(final)) {
        k->mods = mods;
        return {Status::Event, length, *k};
    }
    return {Status::Skip, length};
}

Decoder::Step Decoder::decode_paste(std::string_view s) const {
    std::size_t end = s.find(paste_end);
    if (end != std::string_view::npos)
        return {Status::Event, end + paste_end.size(), PasteEvent{paste_text(s.substr(0, end))}};
    // A paste that does not end yet is passed on in parts, so that it cannot fill the memory; a
    // part never ends inside a character, a CR LF pair or a possible end marker.
    if (s.size() < max_paste_part + paste_end.size()) return {Status::Incomplete};
    std::size_t cut = max_paste_part;
    while (cut > 0 && (is_continuation(static_cast<unsigned char>(s[cut])) || s[cut - 1] == '\r')) --cut;
    return {Status::PastePart, cut, PasteEvent{paste_text(s.substr(0, cut))}};
}

// Settles input that stayed unfinished past the timeout. A lone ESC is the Esc key; ESC and an
// ASCII byte are Alt with that key, so ESC [ becomes Alt+[ and any bytes after it are decoded
// afresh.
Decoder::Step Decoder::expire(std::string_view s) const {
    if (s[0] == esc) {
        if (s.size() >= 2 && s[1] != esc && static_cast<unsigned char>(s[1]) < 0x80) {
            KeyEvent k = byte_key(static_cast<unsigned char>(s[1]));
            k.mods = k.mods | Mod::Alt;
            return {Status::Event, 2, k};
        }
        return {Status::Event, 1, key(KeyCode::Esc)};
    }
    // The lead byte and the continuation bytes received so far give one U+FFFD together: 0xE2 0x82
    // yields one, not two.
    std::size_t n = 1;  // an unfinished UTF-8 character
    while (n < s.size() && is_continuation(static_cast<unsigned char>(s[n]))) ++n;
    return {Status::Event, n, char_key(replacement)};
}

}  // namespace termkit::core
