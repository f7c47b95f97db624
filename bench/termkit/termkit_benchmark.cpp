// Frame costs of the terminal toolkit on a 200x50 three-pane screen: bytes and time of a frame
// in which only the spinner changed, and of full frames (every cell new).

#include <benchmark/benchmark.h>

#include <string>

#include "termkit/core/encoder.hpp"
#include "termkit/core/terminal.hpp"
#include "termkit/widgets/block.hpp"
#include "termkit/widgets/layout.hpp"
#include "termkit/widgets/list.hpp"
#include "termkit/widgets/paragraph.hpp"

namespace {

using namespace termkit;
using core::Color;
using core::Style;
using widgets::Constraint;

// Shared by the buffers and the backend's reported size, so the runs through the encoder alone and
// the run through Terminal cover the same 10,000 cells.
constexpr int width = 200, height = 50;
// Ten frames; the modulo 10 in scene() and in BM_SpinnerFrame must match this count.
const char* const spinner[] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};

// Keeps only the size of the last write.
class CountingBackend final : public core::Backend {
public:
    support::Result<core::Size> size() override { return core::Size{width, height}; }
    support::Result<void> write(std::string_view bytes) override {
        // Overwritten rather than summed, so a caller that wants a total has to read it after each
        // draw.
        last = bytes.size();
        return {};
    }
    // Returns at once without waiting for the timeout, as there is no input to deliver.
    support::Result<std::optional<core::Event>> poll_event(std::chrono::milliseconds) override { return std::nullopt; }
    support::Result<std::optional<core::Position>> cursor_position(std::chrono::milliseconds) override {
        return std::nullopt;
    }
    void wake() override {}
    std::size_t last = 0;
};

// The browser-like scene: three framed lists, a status row with the spinner, a help row.
void scene(core::Frame& f, int tick, int variant) {
    auto rows =
        widgets::Layout::vertical({Constraint::min(3), Constraint::length(1), Constraint::length(1)}).split(f.area());
    auto panes = widgets::Layout::horizontal(
                     {Constraint::percentage(25), Constraint::percentage(45), Constraint::percentage(30)})
                     .split(rows[0]);
    const Style yellow = Style{}.with_fg(Color::palette(3)), grey = Style{}.with_fg(Color::palette(7));
    for (int p = 0; p < 3; ++p) {
        std::vector<widgets::ListItem> items;
        // 60 items are more than the 50 screen rows, so no pane runs out of lines. The variant
        // shifts the texts without changing their width: item 1 reads 10007919 and 12:11:00 in
        // variant 0, 10007920 and 12:12:00 in variant 1.
        for (int i = 0; i < 60; ++i)
            items.emplace_back(widgets::Line(
                {widgets::Span(std::to_string(10000000 + i * 7919 + variant), yellow), widgets::Span("  "),
                 widgets::Span("2024-05-01 12:" + std::to_string(10 + (i + variant) % 50) + ":00  /srv/data/file",
                               grey)}));
        // Built anew for each pane on each call, so no selection carries over between frames.
        // Variant 0 selects item 5 and variant 1 item 6.
        widgets::ListState state{static_cast<std::size_t>(5 + variant % 3), 0};
        auto block = widgets::Block()
                         .borders(widgets::Borders::All)
                         .title("Pane " + std::to_string(p))
                         .border_style(Style{}.with_fg(Color::palette(p == 0 ? 6 : 8)));
        f.render_stateful_widget(
            widgets::List(std::move(items)).block(block).highlight_style(Style{}.with_bg(Color::palette(8)).bold()),
            panes[static_cast<std::size_t>(p)], state);
    }
    // This row alone depends on tick, so two scenes with the same variant differ only in the
    // spinner.
    f.render_widget(widgets::Paragraph(widgets::Text(std::string(spinner[tick % 10]) + " restore running…", yellow)),
                    rows[1]);
    f.render_widget(widgets::Paragraph(widgets::Text("q quit · Tab focus · j/k/↑/↓ scroll · Enter/h/l tree",
                                                     Style{}.with_fg(Color::palette(8)))),
                    rows[2]);
}

core::Buffer render_scene(int tick, int variant) {
    core::Buffer buf(width, height);
    core::Frame frame(buf);
    scene(frame, tick, variant);
    return buf;
}

// Bytes written for a frame in which only the spinner cell changed.
void BM_SpinnerFrame(benchmark::State& state) {
    std::vector<core::Buffer> frames;
    // Rendered before the loop so that the timing covers only the diff and the encoding.
    for (int t = 0; t < 10; ++t) frames.push_back(render_scene(t, 0));
    core::Encoder encoder;
    std::string out;
    // Gives the encoder a previous frame to compare with. Its output is a whole screen and is left
    // out of the byte count.
    encoder.encode(frames[0], std::nullopt, out);
    std::size_t bytes = 0, frames_done = 0;
    int t = 1;
    for (auto _ : state) {
        // Emptied each time so that the size added below is that of this frame alone.
        out.clear();
        encoder.encode(frames[static_cast<std::size_t>(t)], std::nullopt, out);
        // Starting at 1 and wrapping from 9 to 0 keeps neighbouring frames different, so no
        // iteration encodes the frame it has just shown.
        t = (t + 1) % 10;
        bytes += out.size();
        ++frames_done;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames_done);
}
BENCHMARK(BM_SpinnerFrame);

// Diffs and encodes a and b in turn, one per iteration, and reports the bytes per frame.
void encode_alternately(benchmark::State& state, const core::Buffer& a, const core::Buffer& b) {
    // The encoder lives across the loop because each result depends on the frame encoded before
    // it.
    core::Encoder encoder;
    std::string out;
    encoder.encode(a, std::nullopt, out);
    std::size_t bytes = 0, frames_done = 0;
    bool flip = false;
    for (auto _ : state) {
        out.clear();
        // The untimed call above has already shown a, so flip starts at false to make b the first
        // timed frame. From then on each frame is compared with the other buffer, never with
        // itself.
        encoder.encode(flip ? a : b, std::nullopt, out);
        flip = !flip;
        bytes += out.size();
        ++frames_done;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames_done);
}

// Diff and encode of the next frame of the scene: other numbers, times and selection.
void BM_SceneChanged(benchmark::State& state) {
    // The new tick moves the spinner, and the new variant changes the list texts and moves the
    // selection from 5 to 6.
    core::Buffer a = render_scene(0, 0), b = render_scene(1, 1);
    encode_alternately(state, a, b);
}
BENCHMARK(BM_SceneChanged)->Unit(benchmark::kMicrosecond);

// The worst case: every cell gets a new character and new colours each frame.
void BM_EveryCellChanged(benchmark::State& state) {
    auto noisy = [](int seed) {
        core::Buffer buf(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The two seeds differ by 1, which changes the letter and the foreground of each
                // cell; the background changes only where n crosses a multiple of 7. At x = 1, y =
                // 0, seed 0 gives n = 31: letter f, foreground 31, background 4. Seed 1 gives n =
                // 32: letter g, foreground 32, background 4. Neighbours in a row are 31 apart in
                // n, so they never share a foreground.
                int n = x * 31 + y * 17 + seed;
                char c[2] = {static_cast<char>('a' + n % 26), 0};
                buf.set_symbol(x, y, c,
                               Style{}
                                   .with_fg(Color::palette(static_cast<std::uint8_t>(n % 256)))
                                   .with_bg(Color::palette(static_cast<std::uint8_t>((n / 7) % 256))));
            }
        return buf;
    };
    core::Buffer a = noisy(0), b = noisy(1);
    encode_alternately(state, a, b);
}
BENCHMARK(BM_EveryCellChanged)->Unit(benchmark::kMicrosecond);

// A table of log lines scrolled by one row.
void BM_TableScroll(benchmark::State& state) {
    // Row y shows item first + y, with the top and bottom rows left blank. Item 101 is therefore
    // in row 1 when first is 100 and in row 2 when it is 99, so the second table is the first one
    // moved down by a row.
    auto table = [](int first) {
        core::Buffer buf(width, height);
        for (int y = 1; y < height - 1; ++y) {
            int item = first + y;
            buf.set_string(1, y,
                           "2024-05-01 12:00:" + std::to_string(10 + item % 50) + "  GET /api/items/" +
                               std::to_string(item * 37) + "  500  10.0.0." + std::to_string(item % 250),
                           Style{}.with_fg(Color::palette(static_cast<std::uint8_t>(1 + item % 7))));
        }
        return buf;
    };
    core::Buffer a = table(100), b = table(99);
    core::Encoder encoder;
    std::string out;
    std::size_t bytes = 0, frames_done = 0;
    for (auto _ : state) {
        out.clear();
        // Returns the encoder to a, so that b is encoded as the same one-row scroll in each
        // iteration. The time of an iteration covers both encodes, while the byte counter takes in
        // only b.
        encoder.encode(a, std::nullopt, out);
        out.clear();
        encoder.encode(b, std::nullopt, out);
        bytes += out.size();
        ++frames_done;
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames_done);
}
BENCHMARK(BM_TableScroll)->Unit(benchmark::kMicrosecond);

// A redraw from scratch (after start, resize or a full clear).
void BM_FullRedraw(benchmark::State& state) {
    core::Buffer a = render_scene(0, 0);
    core::Encoder encoder;
    std::string out;
    std::size_t bytes = 0, frames_done = 0;
    for (auto _ : state) {
        out.clear();
        // Without this, the second and later iterations would compare the buffer with itself and
        // find nothing changed.
        encoder.invalidate();
        encoder.encode(a, std::nullopt, out);
        bytes += out.size();
        ++frames_done;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames_done);
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMicrosecond);

// The whole turn of an immediate-mode program: build the widgets, render, diff, encode.
void BM_TerminalDrawSpinnerTurn(benchmark::State& state) {
    CountingBackend backend;
    core::Terminal terminal(backend);
    int tick = 0;
    (void)terminal.draw([&](core::Frame& f) { scene(f, tick, 0); });
    std::size_t bytes = 0, frames_done = 0;
    for (auto _ : state) {
        // Advances the spinner while the variant stays 0, so the widgets are rebuilt in full but
        // only one cell differs from the last draw.
        ++tick;
        (void)terminal.draw([&](core::Frame& f) { scene(f, tick, 0); });
        // Read straight after the draw, before another write can replace it.
        bytes += backend.last;
        ++frames_done;
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames_done);
}
BENCHMARK(BM_TerminalDrawSpinnerTurn)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
