#pragma once
// The core's decoded input as framework messages.

#include <optional>

#include "termkit/core/event.hpp"
#include "termkit/elm/messages.hpp"

namespace termkit::elm {

KeyMsg keyMsg(const core::KeyEvent& key);
MouseMsg mouseMsg(const core::MouseEvent& mouse);

}  // namespace termkit::elm
