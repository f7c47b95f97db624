#pragma once
// The core's decoded input as framework messages.

#include <optional>
#include <variant>

#include "termkit/core/event.hpp"
#include "termkit/elm/messages.hpp"

namespace termkit::elm {

using InputMsg = std::variant<KeyMsg, MouseMsg, WindowSizeMsg, PasteMsg>;

KeyMsg keyMsg(const core::KeyEvent& key);
MouseMsg mouseMsg(const core::MouseEvent& mouse);
// The message for an input event; nothing for events programs do not see (focus, cursor
// reports).
std::optional<InputMsg> inputMsg(const core::Event& event);

}  // namespace termkit::elm
