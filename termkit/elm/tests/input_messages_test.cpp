/*
 * Feeds raw terminal bytes to the core decoder and checks the messages that keyMsg and mouseMsg
 * make of the decoded events. The key test runs a table of byte strings against names; the mouse
 * test sends several reports in one buffer and drains them in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "termkit/core/decoder.hpp"
#include "termkit/elm/input_messages.hpp"

namespace termkit::elm {
namespace {

// Key names as the program sees them, from the bytes a terminal sends.
TEST(ElmKeyNames, NameDecodedKeysTheWayProgramsMatchThem) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"q", "q"},
        {"Q", "Q"},
        {"1", "1"},
        {"\x03", "ctrl+c"},
        {"\r", "enter"},
        {"\x7f", "backspace"},
        {"\t", "tab"},
        {"\x1b[Z", "shift+tab"},
        {" ", "space"},
        {"\x1b[A", "up"},
        {"\x1b[1;5B", "ctrl+down"},
        {"\x1b[5~", "pgup"},
        {"\x1b[6~", "pgdown"},
        {"\x1bOP", "f1"},
        {"\x1bx", "alt+x"},
        {"é", "é"},
    };
    for (const auto& [bytes, name] : cases) {
        // A fresh decoder per case keeps bytes of one case from reaching the next.
        core::Decoder decoder;
        const auto now = core::Decoder::Clock::now();
        decoder.feed(bytes, now);
        const auto event = decoder.next(now);
        ASSERT_TRUE(event.has_value()) << name;
        ASSERT_TRUE(std::holds_alternative<core::KeyEvent>(*event)) << name;
        EXPECT_EQ(keyMsg(std::get<core::KeyEvent>(*event)).key, name);
    }
}

TEST(ElmMouseMessages, WheelAndButtonsKeepTheirCell) {
    core::Decoder decoder;
    const auto now = core::Decoder::Clock::now();
    // SGR reports count cells from one while the messages count from zero, so 3;4 becomes x 2, y
    // 3. The final M is a press and m a release; adding 32 to the button code marks motion, so 32
    // is a move with the left button held.
    decoder.feed("\x1b[<65;3;4M\x1b[<64;1;1M\x1b[<0;10;2M\x1b[<0;10;2m\x1b[<32;11;2M", now);
    std::vector<MouseMsg> got;
    while (auto event = decoder.next(now)) got.push_back(mouseMsg(std::get<core::MouseEvent>(*event)));
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].button, MouseButton::WheelDown);
    EXPECT_EQ(got[0].x, 2);
    EXPECT_EQ(got[0].y, 3);
    EXPECT_EQ(got[1].button, MouseButton::WheelUp);
    EXPECT_EQ(got[2].button, MouseButton::Left);
    EXPECT_EQ(got[2].action, MouseAction::Press);
    EXPECT_EQ(got[3].action, MouseAction::Release);
    EXPECT_EQ(got[4].action, MouseAction::Motion);
    EXPECT_EQ(got[4].button, MouseButton::Left);
}

}  // namespace
}  // namespace termkit::elm
