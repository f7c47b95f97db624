// Frames encoded by the diff encoder, replayed in a real tmux pane: what tmux shows must be what
// the screen model shows.

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "termkit/core/encoder.hpp"
#include "termkit/core/screen_model.hpp"
#include "tests/support/process.hpp"
#include "tests/support/tmux_screen.hpp"

namespace termkit::core {
namespace {

using namespace std::chrono_literals;

// Shared by the buffers, the model and the tmux pane; trimmed_capture also relies on the height to
// return a fixed number of rows.
constexpr int width = 40, height = 8;

// Fills a buffer with randomly styled words. The generator is passed by reference and advances, so
// successive calls give different frames, and variant shifts the choice of word as well.
Buffer frame(std::mt19937& rng, int variant) {
    static const char* words[] = {"alpha", "\xE4\xB8\xAD\xE6\x96\x87", "b\xC3\xA9ta", "\xE2\xA0\x8B", "gamma", "--"};
    Buffer buf(width, height);
    for (int y = 0; y < height; ++y) {
        int x = static_cast<int>(rng() % 6);
        // A word starts in column 33 at the latest and the longest takes 5 columns, so it ends by
        // column 38 and is never cut at the edge.
        while (x < width - 6) {
            Style s = Style{}.with_fg(Color::palette(static_cast<std::uint8_t>(rng() % 16)));
            if (rng() % 3 == 0) s = s.with_bg(Color::palette(static_cast<std::uint8_t>(16 + rng() % 200)));
            if (rng() % 4 == 0) s = s.bold();
            // Continues from the column set_string returns, plus a gap of 0 to 2 cells; with no
            // gap, two styles meet directly.
            x = buf.set_string(x, y, words[(rng() + static_cast<unsigned>(variant)) % 6], s) +
                static_cast<int>(rng() % 3);
        }
    }
    return buf;
}

// Joins the rows without trailing spaces, with a newline between rows but none after the last, so
// that it can be compared with trimmed_capture.
std::string plain_rows(const Buffer& buf) {
    std::string out;
    for (int y = 0; y < buf.height(); ++y) {
        std::string row = buf.row_text(y);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        out += row;
        if (y + 1 < buf.height()) out += '\n';
    }
    return out;
}

std::string trimmed_capture(std::string captured) {
    std::istringstream in(captured);
    std::string line, out;
    int rows = 0;
    while (std::getline(in, line) && rows < height) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += (rows++ ? "\n" : "") + line;
    }
    // Pads a capture that ended early: 6 lines hold 5 newlines, and two more make the 7 that
    // plain_rows gives for 8 rows.
    for (; rows < height; ++rows) out += "\n";
    return out;
}

TEST(TmuxReplayTest, DiffedFramesShowTheSameTextInTmux) {
    fixtures::TempDir dir("replay");
    // The fixed seed makes every run replay the same frames.
    std::mt19937 rng(7);
    Encoder encoder(true);
    std::string bytes = "\x1b[?7l";
    Buffer last;
    // One encoder sees all four frames, so later ones build on what earlier ones left on screen.
    // Their bytes gather in one string, behind the sequence that turns autowrap off, and must be
    // replayed whole and in order.
    for (int i = 0; i < 4; ++i) {
        last = frame(rng, i);
        encoder.encode(last, std::nullopt, bytes);
    }
    ScreenModel model(width, height);
    model.feed(bytes);
    // Checked before tmux is started, so a mismatch further down lies between tmux and the model.
    ASSERT_EQ(plain_rows(model.screen()), plain_rows(last));
    fixtures::write_file(dir / "frames", bytes);
    // The sleep keeps the pane's command running after cat, so there is still a screen to capture.
    fixtures::TmuxScreen screen("cat " + dir / "frames" + "; sleep 30", width, height);
    std::string shown;
    // The output arrives at an unknown moment, so this polls; shown keeps the latest capture for
    // the failure message.
    bool same =
        fixtures::wait_until([&] { return (shown = trimmed_capture(screen.capture())) == plain_rows(last); }, 5s);
    EXPECT_TRUE(same) << "tmux shows:\n" << shown << "\nexpected:\n" << plain_rows(last);
}

TEST(TmuxReplayTest, ColoursAndAttributesArriveInTmux) {
    fixtures::TempDir dir("replay");
    Encoder encoder(false);
    Buffer buf(width, height);
    buf.set_string(0, 0, "red", Style{}.with_fg(Color::palette(1)));
    buf.set_string(4, 0, "bold", Style{}.bold());
    buf.set_string(9, 0, "grey-bg", Style{}.with_bg(Color::palette(8)));
    buf.set_string(17, 0, "c200", Style{}.with_fg(Color::palette(200)));
    std::string bytes;
    encoder.encode(buf, std::nullopt, bytes);
    fixtures::write_file(dir / "frame", bytes);
    fixtures::TmuxScreen screen("cat " + dir / "frame" + "; sleep 30", width, height);
    // The last text in the row, so once it shows, the words before it have been drawn too.
    ASSERT_TRUE(screen.wait_for("c200"));
    // Palette colours take three forms: foreground 1 is 30 + 1 = 31, background 8 is the first
    // bright one, 100, and 200 needs the indexed form 38;5;200.
    std::string escapes = screen.capture_escapes();
    EXPECT_NE(escapes.find("\x1b[31mred"), std::string::npos) << escapes;
    EXPECT_NE(escapes.find("\x1b[1mbold"), std::string::npos) << escapes;
    EXPECT_NE(escapes.find("\x1b[100mgrey-bg"), std::string::npos) << escapes;
    EXPECT_NE(escapes.find("\x1b[38;5;200mc200"), std::string::npos) << escapes;
}

}  // namespace
}  // namespace termkit::core
