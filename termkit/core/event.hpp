#pragma once
// Input events decoded from the terminal.

#include <cstdint>
#include <string>
#include <variant>

namespace termkit::core {

enum class Mod : std::uint8_t { None = 0, Shift = 1, Alt = 2, Ctrl = 4, Super = 8 };
constexpr Mod operator|(Mod a, Mod b) {
    return static_cast<Mod>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool has(Mod set, Mod m) { return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(m)) != 0; }

enum class KeyCode : std::uint8_t {
    Char,  // see KeyEvent::ch
    Enter,
    Esc,
    Backspace,
    Tab,
    BackTab,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    Insert,
    Delete,
    PageUp,
    PageDown,
    KeypadBegin,  // the middle key of the keypad (keypad 5 without NumLock)
    F,            // see KeyEvent::function
};

// The terminals we support send presses only; the kitty protocol can also report the others.
enum class KeyKind : std::uint8_t { Press, Repeat, Release };

struct KeyEvent {
    KeyCode code = KeyCode::Char;
    char32_t ch = 0;   // the character, for KeyCode::Char (lower case for Ctrl+letter)
    int function = 0;  // 1..20, for KeyCode::F
    Mod mods = Mod::None;
    KeyKind kind = KeyKind::Press;
    bool operator==(const KeyEvent&) const = default;
};

enum class MouseButton : std::uint8_t { Left, Middle, Right, None };
enum class MouseKind : std::uint8_t { Press, Release, Drag, Move, WheelUp, WheelDown, WheelLeft, WheelRight };

struct MouseEvent {
    MouseKind kind = MouseKind::Press;
    MouseButton button = MouseButton::None;
    int x = 0;  // 0-based column
    int y = 0;  // 0-based row
    Mod mods = Mod::None;
    bool operator==(const MouseEvent&) const = default;
};

struct ResizeEvent {
    int width = 0;
    int height = 0;
    bool operator==(const ResizeEvent&) const = default;
};

struct FocusEvent {
    bool gained = false;
    bool operator==(const FocusEvent&) const = default;
};

// Bracketed paste: the text, sanitised, with line breaks as '\n'.
struct PasteEvent {
    std::string text;
    bool operator==(const PasteEvent&) const = default;
};

// Reply to a cursor position request (0-based).
struct CursorPositionEvent {
    int x = 0;
    int y = 0;
    bool operator==(const CursorPositionEvent&) const = default;
};

// The program was suspended and continued: the screen must be drawn in full again, and its size
// may have changed meanwhile.
struct ResumeEvent {
    bool operator==(const ResumeEvent&) const = default;
};

using Event = std::variant<KeyEvent, MouseEvent, ResizeEvent, FocusEvent, PasteEvent, CursorPositionEvent, ResumeEvent>;

// Shorthands for building key events.
inline KeyEvent key(KeyCode code, Mod mods = Mod::None) { return KeyEvent{code, 0, 0, mods, KeyKind::Press}; }
inline KeyEvent char_key(char32_t ch, Mod mods = Mod::None) {
    return KeyEvent{KeyCode::Char, ch, 0, mods, KeyKind::Press};
}
inline KeyEvent function_key(int n, Mod mods = Mod::None) { return KeyEvent{KeyCode::F, 0, n, mods, KeyKind::Press}; }

}  // namespace termkit::core
