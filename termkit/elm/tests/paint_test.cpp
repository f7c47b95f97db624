/*
 * Paints styled views into cell buffers and checks the resulting text, pens and output size. The
 * first two tests call paint on a bare buffer; the last goes through core::Terminal and a headless
 * backend, whose byte counter and screen model show what was really sent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "termkit/core/headless_backend.hpp"
#include "termkit/core/terminal.hpp"
#include "termkit/elm/join.hpp"
#include "termkit/elm/paint.hpp"
#include "termkit/elm/style.hpp"

namespace termkit::elm {
namespace {

std::vector<std::string> rows(const core::Buffer& buffer) {
    std::vector<std::string> out;
    for (int y = 0; y < buffer.height(); ++y) out.push_back(buffer.row_text(y));
    return out;
}

struct PaintCase {
    std::string name;
    std::string view;
    core::Size size;
    std::vector<std::string> expected;
};

// A tall view keeps its end: four lines on two rows show 3 and 4. In five columns "ab日" takes four
// and 本 needs two more, so the last cell stays blank instead of holding half a glyph.
TEST(ElmPaint, KeepsTheLastRowsAndCutsAtTheWidth) {
    const std::vector<PaintCase> cases = {
        {"fits", "ab\ncd", {4, 3}, {"ab  ", "cd  ", "    "}},
        {"taller than the screen", "1\n2\n3\n4", {3, 2}, {"3  ", "4  "}},
        {"wider than the screen", "abcdef\ngh", {4, 2}, {"abcd", "gh  "}},
        {"wide glyph at the edge", "ab日本", {5, 1}, {"ab日 "}},
        {"zero-size screen", "abc", {0, 0}, {}},
    };
    for (const auto& c : cases) {
        core::Buffer frame(c.size.width, c.size.height);
        paint(StyledText(c.view), frame);
        EXPECT_EQ(rows(frame), c.expected) << c.name;
    }
}

TEST(ElmPaint, CarriesSpanStylesIntoCells) {
    core::Buffer frame(6, 1);
    // Padding makes the block four columns wide: cells 0 and 3 are padding, 1 and 2 the text, and
    // cell 4 lies outside and keeps the default background.
    paint(render(Style().bold().foreground(16).background(40).padding(0, 1), "ab"), frame);
    EXPECT_EQ(frame.cell(0, 0).pen.bg, core::Color::palette(40));
    EXPECT_FALSE(core::has(frame.cell(0, 0).pen.attrs, core::Attr::Bold));
    EXPECT_EQ(frame.cell(1, 0).pen.fg, core::Color::palette(16));
    EXPECT_TRUE(core::has(frame.cell(1, 0).pen.attrs, core::Attr::Bold));
    EXPECT_TRUE(frame.cell(4, 0).pen.bg.is_default());
}

// A view drawn through the toolkit's terminal: only what changed is sent, and everything after a
// resize.
TEST(ElmPaint, ThroughTheTerminalSendsOnlyWhatChangedAndEverythingAfterAResize) {
    core::HeadlessBackend backend(40, 10);
    core::Terminal terminal(backend);
    const auto view = [](const std::string& status) {
        return joinVertical({render(Style().border(doubleBorderGlyphs()).width(30), "a panel of text"),
                             StyledText("status: " + status)});
    };
    const auto draw = [&](const std::string& status) {
        const std::size_t before = backend.bytes();
        EXPECT_TRUE(terminal.draw([&](core::Frame& frame) { paint(view(status), frame.buffer()); }));
        // Bytes sent by this draw alone, as the backend's counter keeps growing.
        return backend.bytes() - before;
    };
    EXPECT_GT(draw("idle"), 100u);
    EXPECT_LT(draw("busy"), 40u);
    EXPECT_EQ(backend.screen(), terminal.current());
    EXPECT_EQ(backend.model().unknown_sequences(), 0);
    EXPECT_EQ(draw("busy"), 0u);

    backend.resize(20, 4);
    draw("busy");
    EXPECT_EQ(backend.screen(), terminal.current());
    // The bordered panel takes three rows, so the status is row 3, padded from 12 to the new 20
    // columns.
    EXPECT_EQ(backend.row_text(3), "status: busy        ");
}

}  // namespace
}  // namespace termkit::elm
