/*
 * Translates the core's decoded events into the messages a program receives. inputMsg finds which
 * kind of event it holds, passes keys and mouse reports to their own converters and copies resizes
 * and pastes directly. A key becomes one string, modifier prefixes followed by a base name, so
 * programs can match it by plain comparison.
 */
#include "termkit/elm/input_messages.hpp"

#include <string>

#include "support/utf8.hpp"

namespace termkit::elm {
namespace {

std::string baseName(const core::KeyEvent& key) {
    using core::KeyCode;
    switch (key.code) {
        // Only the plain space is spelled out; other characters become their UTF-8 bytes, so
        // U+00E9 gives "é".
        case KeyCode::Char: return key.ch == U' ' ? "space" : support::encode_utf8(key.ch);
        case KeyCode::Enter: return "enter";
        case KeyCode::Esc: return "esc";
        case KeyCode::Backspace: return "backspace";
        case KeyCode::Tab: return "tab";
        // Same base name as Tab, because keyMsg adds "shift+" for BackTab itself.
        case KeyCode::BackTab: return "tab";
        case KeyCode::Up: return "up";
        case KeyCode::Down: return "down";
        case KeyCode::Left: return "left";
        case KeyCode::Right: return "right";
        case KeyCode::Home: return "home";
        case KeyCode::End: return "end";
        case KeyCode::Insert: return "insert";
        case KeyCode::Delete: return "delete";
        case KeyCode::PageUp: return "pgup";
        case KeyCode::PageDown: return "pgdown";
        case KeyCode::KeypadBegin: return "begin";
        case KeyCode::F: {
            std::string name = "f";
            name += std::to_string(key.function);
            return name;
        }
    }
    // Reached only when the code holds a value outside the cases above.
    return "unknown";
}

}  // namespace

// The prefix order is fixed as ctrl, alt, super, shift, so Up with Shift, Alt and Ctrl held is
// "ctrl+alt+shift+up". A program has to spell its comparisons in that order.
KeyMsg keyMsg(const core::KeyEvent& key) {
    std::string name;
    if (core::has(key.mods, core::Mod::Ctrl)) name += "ctrl+";
    if (core::has(key.mods, core::Mod::Alt)) name += "alt+";
    if (core::has(key.mods, core::Mod::Super)) name += "super+";
    // A shifted character is its own name ("Q"); other keys say so.
    const bool shifted = key.code == core::KeyCode::BackTab ||
                         (core::has(key.mods, core::Mod::Shift) && key.code != core::KeyCode::Char);
    // BackTab counts as shifted with or without the Shift modifier, and gets the prefix once:
    // "shift+tab".
    if (shifted) name += "shift+";
    name += baseName(key);
    return {name};
}

MouseMsg mouseMsg(const core::MouseEvent& mouse) {
    MouseMsg msg;
    msg.x = mouse.x;
    msg.y = mouse.y;
    msg.shift = core::has(mouse.mods, core::Mod::Shift);
    msg.alt = core::has(mouse.mods, core::Mod::Alt);
    msg.ctrl = core::has(mouse.mods, core::Mod::Ctrl);
    switch (mouse.button) {
        case core::MouseButton::Left: msg.button = MouseButton::Left; break;
        case core::MouseButton::Middle: msg.button = MouseButton::Middle; break;
        case core::MouseButton::Right: msg.button = MouseButton::Right; break;
        case core::MouseButton::None: msg.button = MouseButton::None; break;
    }
    // Has to come after the button switch, since the wheel cases overwrite the button. They leave
    // the action at its default, so a wheel step up arrives as WheelUp with Press.
    switch (mouse.kind) {
        case core::MouseKind::Press: msg.action = MouseAction::Press; break;
        case core::MouseKind::Release: msg.action = MouseAction::Release; break;
        // Both become Motion; the button copied above is all that can still tell them apart.
        case core::MouseKind::Drag:
        case core::MouseKind::Move: msg.action = MouseAction::Motion; break;
        case core::MouseKind::WheelUp: msg.button = MouseButton::WheelUp; break;
        case core::MouseKind::WheelDown: msg.button = MouseButton::WheelDown; break;
        case core::MouseKind::WheelLeft: msg.button = MouseButton::WheelLeft; break;
        case core::MouseKind::WheelRight: msg.button = MouseButton::WheelRight; break;
    }
    return msg;
}

std::optional<InputMsg> inputMsg(const core::Event& event) {
    if (const auto* key = std::get_if<core::KeyEvent>(&event)) return keyMsg(*key);
    if (const auto* mouse = std::get_if<core::MouseEvent>(&event)) return mouseMsg(*mouse);
    if (const auto* resized = std::get_if<core::ResizeEvent>(&event))
        return WindowSizeMsg{resized->width, resized->height};
    if (const auto* paste = std::get_if<core::PasteEvent>(&event)) return PasteMsg{paste->text};
    // Program::waitForInput skips an empty result. It handles ResumeEvent itself before calling
    // here, sending the size instead.
    return std::nullopt;
}

}  // namespace termkit::elm
