// Outside text through the whole output path: written into a Buffer with set_string (the
// sanitiser), diffed and encoded, then replayed on the ScreenModel. The bytes sent to the
// terminal hold no control other than the encoder's own CSI sequences, the model understands
// every sequence, and it ends up showing exactly the buffer.

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "termkit/core/buffer.hpp"
#include "termkit/core/encoder.hpp"
#include "termkit/core/screen_model.hpp"
#include "termkit/core/text.hpp"

namespace {

// Names the broken property before libFuzzer records the input.
void require(bool holds, const char* broken) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", broken);
    std::abort();
}

using namespace termkit::core;

// No colour at all and a default-constructed Color are separate cases for a style, so both are
// produced, next to the palette entries.
std::optional<Color> pick_color(FuzzedDataProvider& input) {
    if (input.ConsumeBool()) return std::nullopt;
    return input.ConsumeBool() ? Color{} : Color::palette(input.ConsumeIntegral<std::uint8_t>());
}

// Any byte is taken as attribute bits, so one attribute can be both set in `attrs` and listed in
// `remove`.
Style pick_style(FuzzedDataProvider& input) {
    Style style;
    style.fg = pick_color(input);
    style.bg = pick_color(input);
    style.attrs = static_cast<Attr>(input.ConsumeIntegral<std::uint8_t>());
    style.remove = static_cast<Attr>(input.ConsumeIntegral<std::uint8_t>());
    return style;
}

// Rectangles may hang over any edge or miss the buffer entirely, which makes the buffer clip them.
// In one 10 columns wide, x runs from -2 to 10 and the width from 0 to 12.
Rect pick_rect(FuzzedDataProvider& input, const Buffer& buffer) {
    int x = input.ConsumeIntegralInRange(-2, buffer.width());
    int y = input.ConsumeIntegralInRange(-2, buffer.height());
    return {x, y, input.ConsumeIntegralInRange(0, buffer.width() + 2),
            input.ConsumeIntegralInRange(0, buffer.height() + 2)};
}

void draw(FuzzedDataProvider& input, Buffer& buffer) {
    int ops = input.ConsumeIntegralInRange(1, 6);
    for (int i = 0; i < ops && input.remaining_bytes() > 0; ++i) {
        // The values 2 to 7 all reach the default branch, so about three operations in four write
        // text.
        switch (input.ConsumeIntegralInRange(0, 7)) {
            case 0: buffer.clear(pick_rect(input, buffer)); break;
            case 1: {
                Rect r = pick_rect(input, buffer);
                buffer.set_style(r, pick_style(input));
                break;
            }
            default: {
                int x = input.ConsumeIntegralInRange(-1, buffer.width());
                int y = input.ConsumeIntegralInRange(-1, buffer.height());
                // Covers no limit, a negative one, zero, and one column more than the buffer has.
                int max_width = input.ConsumeBool() ? INT_MAX : input.ConsumeIntegralInRange(-1, buffer.width() + 1);
                // Drawn in a statement of its own: the order in which arguments are evaluated is
                // unspecified, and inside the call the same input could draw differently from one
                // compiler to the next.
                Style style = pick_style(input);
                buffer.set_string(x, y, input.ConsumeRandomLengthString(80), style, max_width);
            }
        }
    }
}

// Cells hold single clean clusters, and every wide glyph is a lead cell and its continuation.
void check_cells(const Buffer& buffer) {
    for (int y = 0; y < buffer.height(); ++y)
        for (int x = 0; x < buffer.width(); ++x) {
            const Cell& c = buffer.cell(x, y);
            if (c.is_continuation()) {
                // This and the wide-lead check below cover both directions, so overwriting one
                // half of a wide glyph must not leave the other half behind.
                require(x > 0 && buffer.cell(x - 1, y).width == 2 && c.symbol.empty(),
                        "a continuation follows a wide lead");
                // A continuation has an empty symbol, which the checks for lead cells would
                // reject.
                continue;
            }
            // A wide glyph in the last column fails here, as it has no room for its second half.
            if (c.width == 2)
                require(x + 1 < buffer.width() && buffer.cell(x + 1, y).is_continuation(),
                        "a wide lead has its continuation");
            require(c.width <= 2 && !c.symbol.empty() && is_clean(c.symbol), "a lead cell holds clean text");
            // A cluster may be several code points, such as a letter with a combining accent, but
            // two clusters must not share a cell.
            require(graphemes(c.symbol).size() == 1, "a cell holds one cluster");
        }
}

// Everything outside the encoder's CSI sequences is clean text.
void check_bytes(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (bytes[pos] == '\x1b') {
            require(pos + 1 < bytes.size() && bytes[pos + 1] == '[', "every ESC starts a CSI");
            // After ESC and '[' come parameter bytes (0x30 to 0x3F) and then one final byte (0x40
            // to 0x7E). In "\x1b[1;31m" the scan passes "1;31", takes 'm' as the final byte and
            // goes on right after it.
            std::size_t end = pos + 2;
            while (end < bytes.size() && bytes[end] >= 0x30 && bytes[end] <= 0x3F) ++end;
            require(end < bytes.size() && bytes[end] >= 0x40 && bytes[end] <= 0x7E, "every CSI is complete");
            pos = end + 1;
            continue;
        }
        std::size_t end = bytes.find('\x1b', pos);
        if (end == std::string_view::npos) end = bytes.size();
        require(is_clean(bytes.substr(pos, end - pos)), "text between sequences is clean");
        pos = end;
    }
}

void check_screen(const ScreenModel& model, const Buffer& wanted) {
    require(model.unknown_sequences() == 0, "the model knows every sequence");
    const Buffer& shown = model.screen();
    // Checked before the loops, which use the wanted buffer's bounds to read cells of both.
    require(shown.size() == wanted.size(), "screen and buffer have one size");
    for (int y = 0; y < wanted.height(); ++y)
        for (int x = 0; x < wanted.width(); ++x) {
            const Cell& a = shown.cell(x, y);
            const Cell& b = wanted.cell(x, y);
            require(a.is_continuation() == b.is_continuation(), "wide glyphs sit where the buffer has them");
            // The lead cell stands for the whole glyph, so nothing but the position of a
            // continuation is compared.
            if (b.is_continuation()) continue;
            // Printed ahead of the failing check, whose fixed message cannot tell the cell or its
            // contents. A difference in the pen alone is not printed.
            if (a.symbol != b.symbol || a.width != b.width)
                std::fprintf(stderr, "at %d,%d: shown '%s' (%d), wanted '%s' (%d)\n", x, y, a.symbol.c_str(), a.width,
                             b.symbol.c_str(), b.width);
            require(a.symbol == b.symbol && a.width == b.width && a.pen == b.pen, "the screen shows the buffer's cell");
        }
}

}  // namespace

// Buffer, encoder and model live through all frames. Since a frame is sent as a difference from
// the one before, a mistake in what the encoder believes is on screen can show up frames later.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    int width = input.ConsumeIntegralInRange(1, 48);
    int height = input.ConsumeIntegralInRange(1, 6);
    Buffer buffer(width, height);
    ScreenModel model(width, height);
    Encoder encoder(input.ConsumeBool());
    for (int frame = 0; frame < 4 && input.remaining_bytes() > 0; ++frame) {
        switch (input.ConsumeIntegralInRange(0, 7)) {
            case 0:  // the window changed size: the terminal keeps what fits, the frame starts blank
                width = input.ConsumeIntegralInRange(1, 48);
                height = input.ConsumeIntegralInRange(1, 6);
                // The encoder is not told of the new size and has to notice it from the buffer at
                // the next encode; the model must follow, or the size check fails.
                buffer.resize(width, height);
                model.resize(width, height);
                break;
            // Dropping what the encoder knows about the screen or the cursor may change the bytes
            // it sends, but not what the model ends up showing.
            case 1: encoder.invalidate(); break;
            case 2: encoder.forget_cursor(); break;
            case 3: buffer.reset(); break;
            default: break;
        }
        // Unless the buffer was reset or resized, this draws over the previous frame's cells.
        draw(input, buffer);
        check_cells(buffer);
        std::optional<Position> cursor;
        if (input.ConsumeBool())
            cursor = Position{input.ConsumeIntegralInRange(0, width - 1), input.ConsumeIntegralInRange(0, height - 1)};
        std::string bytes;
        // Without a position the cursor has to end up hidden, which is checked after the replay.
        encoder.encode(buffer, cursor, bytes);
        check_bytes(bytes);
        // Writes may split anywhere, even inside a sequence or a character.
        std::size_t cut = input.ConsumeIntegralInRange<std::size_t>(0, bytes.size());
        // The model has to carry a half-received sequence or character over to the second feed. A
        // cut at 0 or at the very end makes one of the two pieces empty.
        model.feed(std::string_view(bytes).substr(0, cut));
        model.feed(std::string_view(bytes).substr(cut));
        check_screen(model, buffer);
        require(model.cursor_visible() == cursor.has_value(), "the cursor shows only when placed");
        if (cursor) require(model.cursor() == *cursor, "the cursor is where the frame put it");
    }
    return 0;
}
