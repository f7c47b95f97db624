#include "termkit/core/screen_model.hpp"

#include <gtest/gtest.h>

#include "termkit/core/encoder.hpp"

namespace termkit::core {
namespace {

// Feeds the bytes of a one-row frame in two writes, cut at every byte, and compares the text shown.
void check_every_split(const Buffer& frame, const std::string& context) {
    Encoder encoder(false);
    std::string bytes;
    encoder.encode(frame, std::nullopt, bytes);
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        ScreenModel model(frame.width(), 1);
        model.feed(std::string_view(bytes).substr(0, cut));
        model.feed(std::string_view(bytes).substr(cut));
        EXPECT_EQ(model.screen().row_text(0), frame.row_text(0)) << context << " cut at " << cut;
        EXPECT_EQ(model.unknown_sequences(), 0);
    }
}

// Writes reach the terminal in pieces of any size; a cluster split across two of them must
// land where it would have landed whole, also in the last column, where the cursor cannot
// advance past the glyph.
TEST(ScreenModelTest, ClusterSplitAcrossWritesLandsAsOne) {
    const char* rows[] = {
        "ab e\xCC\x81",                                                              // a mark in the last column
        "a\xE4\xB8\xAD\xCC\x81",                                                     // on a wide glyph at the edge
        "e\xCC\x81xy",                                                               // and elsewhere
        "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB\xE2\x80\x8D\xF0\x9F\x92\xBB",  // a ZWJ sequence of width 2
        "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"
        "ab",           // a flag: two regional indicators
        "a\xD8\x82 b",  // a prepended mark before its base
    };
    for (const char* text : rows) {
        Buffer frame(4, 1);
        frame.set_string(0, 0, text, {});
        check_every_split(frame, text);
        // A pen change before the second cell starts a new run of text there.
        frame.set_style({1, 0, 3, 1}, Style{}.bold());
        check_every_split(frame, text);
    }
}

}  // namespace
}  // namespace termkit::core
