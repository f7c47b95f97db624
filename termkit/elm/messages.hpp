#pragma once
// The messages the framework itself delivers to a program's Update.

#include <string>
#include <variant>

namespace termkit::elm {

// A key press. `key` names it: the character itself ("q", "1", "é", " " is "space"), or
// "enter", "esc", "tab", "backspace", "up", "pgdown", "f1", ... with "ctrl+", "alt+" and
// "shift+" in front for modifiers ("ctrl+c", "alt+x", "shift+tab").
struct KeyMsg {
    std::string key;
    bool operator==(const KeyMsg&) const = default;
};

enum class MouseButton { None, Left, Middle, Right, WheelUp, WheelDown, WheelLeft, WheelRight };
enum class MouseAction { Press, Release, Motion };

// A mouse report; x and y are 0-based cells.
struct MouseMsg {
    MouseButton button = MouseButton::None;
    MouseAction action = MouseAction::Press;
    int x = 0;
    int y = 0;
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
    bool operator==(const MouseMsg&) const = default;
};

// The terminal's size, sent once at start and after every change.
struct WindowSizeMsg {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSizeMsg&) const = default;
};

// Text the user pasted (bracketed paste), line breaks as '\n'; never delivered as keys.
struct PasteMsg {
    std::string text;
    bool operator==(const PasteMsg&) const = default;
};

// A program's message type: the framework's messages plus the program's own.
template <typename... ProgramMsgs>
using Messages = std::variant<KeyMsg, MouseMsg, WindowSizeMsg, PasteMsg, ProgramMsgs...>;

}  // namespace termkit::elm
