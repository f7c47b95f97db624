/*
 * Drives a Terminal over a HeadlessBackend, which counts writes, keeps the raw bytes and models
 * the screen they produce. A draw callback fills a Frame, the terminal sends the result to the
 * backend, and the tests then read the backend to see what a user would see. The backend is
 * declared before the terminal because the terminal still writes to it when it is destroyed.
 */
#include "termkit/core/terminal.hpp"

#include <gtest/gtest.h>

#include "termkit/core/headless_backend.hpp"

namespace termkit::core {
namespace {

TEST(TerminalTest, DrawsOnlyChangesInOneWriteAndKeepsTheCursorHidden) {
    HeadlessBackend backend(20, 4);
    Terminal terminal(backend);
    int tick = 0;
    // Captures tick by reference, so the same callback yields a different frame once tick is
    // raised.
    auto view = [&](Frame& f) { f.buffer().set_string(0, 0, "spinner " + std::to_string(tick % 10), {}); };
    ASSERT_TRUE(terminal.draw(view));
    EXPECT_EQ(backend.writes(), 1);
    EXPECT_EQ(backend.screen().row_text(0), "spinner 0           ");
    EXPECT_FALSE(backend.model().cursor_visible());
    std::size_t before = backend.output().size();
    ASSERT_TRUE(terminal.draw(view));
    EXPECT_EQ(backend.writes(), 1);  // nothing changed, nothing written
    ++tick;
    ASSERT_TRUE(terminal.draw(view));
    EXPECT_EQ(backend.writes(), 2);
    // Only the digit in column 8 differs. The limit leaves room for escape sequences around it,
    // but not for writing out all 80 cells.
    EXPECT_LT(backend.output().size() - before, 40u);
    EXPECT_EQ(backend.screen().row_text(0), "spinner 1           ");
}

TEST(TerminalTest, CursorShownWherePlacedAndShownAgainOnRelease) {
    HeadlessBackend backend(10, 3);
    {
        // The inner scope destroys the terminal while the backend lives on, so the bytes written
        // on release can be checked.
        Terminal terminal(backend);
        ASSERT_TRUE(terminal.draw([](Frame& f) { f.set_cursor_position(4, 1); }));
        EXPECT_TRUE(backend.model().cursor_visible());
        EXPECT_EQ(backend.model().cursor(), (Position{4, 1}));
        // A cursor position holds for one frame only: a frame that sets none hides the cursor.
        ASSERT_TRUE(terminal.draw([](Frame&) {}));
        EXPECT_FALSE(backend.model().cursor_visible());
    }
    EXPECT_TRUE(backend.model().cursor_visible());
    EXPECT_TRUE(backend.output().ends_with("\x1b[?25h"));
}

TEST(TerminalTest, ResizeRedrawsAtTheNewSize) {
    HeadlessBackend backend(10, 2);
    Terminal terminal(backend);
    auto view = [](Frame& f) {
        f.buffer().set_string(0, 0, std::to_string(f.area().width) + "x" + std::to_string(f.area().height), {});
    };
    ASSERT_TRUE(terminal.draw(view));
    backend.resize(6, 3);
    auto event = terminal.poll_event(std::chrono::milliseconds(0));
    // The outer check is that polling succeeded, the inner one that an event was there; with a
    // zero timeout it must already be waiting.
    ASSERT_TRUE(event && *event);
    EXPECT_EQ(std::get<ResizeEvent>(**event), (ResizeEvent{6, 3}));
    ASSERT_TRUE(terminal.draw(view));
    EXPECT_EQ(backend.screen().row_text(0), "6x3   ");
    EXPECT_EQ(terminal.current().size(), (Size{6, 3}));
}

TEST(TerminalTest, FullClearBlanksTheScreenAndKeepsTheCursorWhereItWas) {
    HeadlessBackend backend(10, 2);
    Terminal terminal(backend);
    ASSERT_TRUE(terminal.draw([](Frame& f) {
        f.buffer().set_string(0, 0, "hello", {});
        f.set_cursor_position(3, 1);
    }));
    ASSERT_TRUE(terminal.clear());
    EXPECT_EQ(backend.screen().row_text(0), "          ");
    EXPECT_EQ(backend.model().cursor(), (Position{3, 1}));
    // Draws the same text as before the clear. If the terminal still took "hello" to be on screen,
    // it would find no difference and the row would stay blank.
    ASSERT_TRUE(terminal.draw([](Frame& f) { f.buffer().set_string(0, 0, "hello", {}); }));
    EXPECT_EQ(backend.screen().row_text(0), "hello     ");
}

}  // namespace
}  // namespace termkit::core
