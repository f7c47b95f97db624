/*
 * Feeds terminal input bytes to a Decoder and compares the events that come out. Time is an
 * argument of both feed and next, so the tests step through deadlines with made-up time points and
 * never sleep. One table of sequences serves two tests, which send the bytes whole and then cut in
 * two. The others cover gaps longer than the deadline, cursor reports, pastes and random input. A
 * decoder keeps unfinished bytes between calls, so each case starts with a new one.
 */
#include "termkit/core/decoder.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace termkit::core {
namespace {

using namespace std::chrono_literals;
using Clock = Decoder::Clock;

// Calls next until it has nothing more to give at the time now. Bytes that may still grow into a
// longer sequence stay in the decoder, so a later drain of the same decoder can yield more.
std::vector<Event> drain(Decoder& d, Clock::time_point now) {
    std::vector<Event> out;
    while (auto e = d.next(now)) out.push_back(*e);
    return out;
}

// Feeds all bytes at once, then lets the deadline pass.
std::vector<Event> decode_all(std::string_view bytes, bool expect_cpr = false) {
    Decoder d(50ms);
    if (expect_cpr) d.expect_cursor_report();
    auto t = Clock::time_point{} + 1s;
    // The first drain runs at the time of the feed and takes what is complete. The second runs 60
    // ms later, past the 50 ms deadline, and takes what only time can settle, such as a lone Esc.
    d.feed(bytes, t);
    auto events = drain(d, t);
    auto late = drain(d, t + 60ms);
    events.insert(events.end(), late.begin(), late.end());
    return events;
}

// Takes cell positions counted from 0, while the bytes in the table count from 1: a report of 10;5
// is expected as 9, 4.
MouseEvent mouse(MouseKind kind, MouseButton button, int x, int y, Mod mods = Mod::None) {
    return MouseEvent{kind, button, x, y, mods};
}

// The bytes are a std::string and not a C string because one case consists of a single NUL, which
// would otherwise read as empty.
struct Case {
    const char* name;
    std::string bytes;
    std::vector<Event> events;
};

// The events listed must hold however the bytes are cut, as long as the gaps stay below the
// deadline. A new row is therefore also tested at each possible split. Some literals are written
// in two pieces because a hex escape swallows following hex digits: \x1b directly followed by a
// would be read as one longer number.
const std::vector<Case>& table() {
    // Key modifiers are sent as 1 plus bits, Shift 1, Alt 2, Ctrl 4: 1;5A gives 4, Ctrl, and 1;4C
    // gives 3, Shift and Alt. In mouse codes 16 means Ctrl, 32 motion and 64 the wheel, so 18 is
    // button 2 with Ctrl and 35 is motion with no button. The X10 form adds 32 to each byte: the
    // asterisk is 42, so column 10, expected as 9. The urxvt form adds 32 to the button only, so
    // 96 is wheel up. Kitty code 55296 is a surrogate, not a character, and yields nothing.
    static const std::vector<Case> cases = {
        {"letter", "a", {char_key('a')}},
        {"utf8 two bytes", "\xC3\xA9", {char_key(U'\u00E9')}},
        {"utf8 four bytes", "\xF0\x9F\x98\x80", {char_key(U'\U0001F600')}},
        {"enter cr", "\r", {key(KeyCode::Enter)}},
        {"enter lf", "\n", {key(KeyCode::Enter)}},
        {"tab", "\t", {key(KeyCode::Tab)}},
        {"backspace del", "\x7f", {key(KeyCode::Backspace)}},
        {"backspace bs", "\x08", {key(KeyCode::Backspace)}},
        {"ctrl c", "\x03", {char_key('c', Mod::Ctrl)}},
        {"ctrl space", std::string(1, '\0'), {char_key(' ', Mod::Ctrl)}},
        {"ctrl backslash", "\x1c", {char_key('4', Mod::Ctrl)}},
        {"lone esc", "\x1b", {key(KeyCode::Esc)}},
        {"alt letter",
         "\x1b"
         "x",
         {char_key('x', Mod::Alt)}},
        {"alt utf8", "\x1b\xC3\xA9", {char_key(U'\u00E9', Mod::Alt)}},
        {"alt backspace", "\x1b\x7f", {key(KeyCode::Backspace, Mod::Alt)}},
        {"esc esc", "\x1b\x1b", {key(KeyCode::Esc), key(KeyCode::Esc)}},
        {"esc then alt letter",
         "\x1b\x1b"
         "a",
         {key(KeyCode::Esc), char_key('a', Mod::Alt)}},
        {"alt up (option)", "\x1b\x1b[A", {key(KeyCode::Up, Mod::Alt)}},
        {"arrows csi",
         "\x1b[A\x1b[B\x1b[C\x1b[D",
         {key(KeyCode::Up), key(KeyCode::Down), key(KeyCode::Right), key(KeyCode::Left)}},
        {"arrows ss3", "\x1bOA\x1bOD", {key(KeyCode::Up), key(KeyCode::Left)}},
        {"ctrl up", "\x1b[1;5A", {key(KeyCode::Up, Mod::Ctrl)}},
        {"shift alt right", "\x1b[1;4C", {key(KeyCode::Right, Mod::Shift | Mod::Alt)}},
        {"home end csi", "\x1b[H\x1b[F", {key(KeyCode::Home), key(KeyCode::End)}},
        {"home end ss3", "\x1bOH\x1bOF", {key(KeyCode::Home), key(KeyCode::End)}},
        {"home end tilde",
         "\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
         {key(KeyCode::Home), key(KeyCode::End), key(KeyCode::Home), key(KeyCode::End)}},
        {"insert delete", "\x1b[2~\x1b[3~", {key(KeyCode::Insert), key(KeyCode::Delete)}},
        {"ctrl delete", "\x1b[3;5~", {key(KeyCode::Delete, Mod::Ctrl)}},
        {"page up down", "\x1b[5~\x1b[6~", {key(KeyCode::PageUp), key(KeyCode::PageDown)}},
        {"keypad begin", "\x1b[E", {key(KeyCode::KeypadBegin)}},
        {"backtab", "\x1b[Z", {key(KeyCode::BackTab, Mod::Shift)}},
        {"f1-f4 ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {function_key(1), function_key(2), function_key(3), function_key(4)}},
        {"f1 tilde", "\x1b[11~", {function_key(1)}},
        {"f5 f6 f10 f11 f12",
         "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
         {function_key(5), function_key(6), function_key(10), function_key(11), function_key(12)}},
        {"shift f3 is not a cursor report", "\x1b[1;2R", {function_key(3, Mod::Shift)}},
        {"ctrl f1", "\x1b[1;5P", {function_key(1, Mod::Ctrl)}},
        {"keypad enter ss3", "\x1bOM", {key(KeyCode::Enter)}},
        {"focus", "\x1b[I\x1b[O", {FocusEvent{true}, FocusEvent{false}}},
        {"sgr press", "\x1b[<0;10;5M", {mouse(MouseKind::Press, MouseButton::Left, 9, 4)}},
        {"sgr release", "\x1b[<0;10;5m", {mouse(MouseKind::Release, MouseButton::Left, 9, 4)}},
        {"sgr right ctrl", "\x1b[<18;1;1M", {mouse(MouseKind::Press, MouseButton::Right, 0, 0, Mod::Ctrl)}},
        {"sgr drag", "\x1b[<32;3;4M", {mouse(MouseKind::Drag, MouseButton::Left, 2, 3)}},
        {"sgr move", "\x1b[<35;3;4M", {mouse(MouseKind::Move, MouseButton::None, 2, 3)}},
        {"sgr wheel",
         "\x1b[<64;2;2M\x1b[<65;2;2M",
         {mouse(MouseKind::WheelUp, MouseButton::None, 1, 1), mouse(MouseKind::WheelDown, MouseButton::None, 1, 1)}},
        {"sgr wide columns", "\x1b[<0;300;60M", {mouse(MouseKind::Press, MouseButton::Left, 299, 59)}},
        {"x10 press", "\x1b[M !!", {mouse(MouseKind::Press, MouseButton::Left, 0, 0)}},
        {"x10 release", "\x1b[M#**", {mouse(MouseKind::Release, MouseButton::None, 9, 9)}},
        {"x10 wheel", "\x1b[Ma!!", {mouse(MouseKind::WheelDown, MouseButton::None, 0, 0)}},
        {"urxvt press", "\x1b[32;10;5M", {mouse(MouseKind::Press, MouseButton::Left, 9, 4)}},
        {"urxvt wheel up", "\x1b[96;1;2M", {mouse(MouseKind::WheelUp, MouseButton::None, 0, 1)}},
        {"paste", "\x1b[200~hi \x1b[A\r\nthere\x1b[201~", {PasteEvent{"hi ^[[A\nthere"}}},
        {"kitty key", "\x1b[97;5u", {char_key('a', Mod::Ctrl)}},
        {"kitty control codes swallowed", "\x1b[0u\x1b[1u\x1b[155u\x1b[55296ux", {char_key('x')}},
        {"kitty release", "\x1b[97;1:3u", {KeyEvent{KeyCode::Char, 'a', 0, Mod::None, KeyKind::Release}}},
        {"unknown csi swallowed", "a\x1b[99;99zb", {char_key('a'), char_key('b')}},
        {"osc reply swallowed", "\x1b]11;rgb:0000/0000/0000\x07x", {char_key('x')}},
        {"osc st reply swallowed", "\x1b]11;rgb:0/0/0\x1b\\x", {char_key('x')}},
        {"da1 and decrpm swallowed", "\x1b[?62;22c\x1b[?2026;2$yq", {char_key('q')}},
        {"broken csi dropped", "\x1b[12\x03x", {char_key('c', Mod::Ctrl), char_key('x')}},
        {"c1 control as utf8 swallowed",
         "a\xC2\x9B"
         "b\x1b\xC2\x85",
         {char_key('a'), char_key('b')}},
        {"invalid utf8",
         "\xFF"
         "a\xC3(",
         {char_key(0xFFFD), char_key('a'), char_key(0xFFFD), char_key('(')}},
    };
    return cases;
}

TEST(DecoderTest, TableOfSequences) {
    for (const auto& c : table()) EXPECT_EQ(decode_all(c.bytes), c.events) << c.name;
}

TEST(DecoderTest, SplitAtEveryByteWithShortGapsGivesTheSameEvents) {
    for (const auto& c : table()) {
        // Starts at 1 so that both parts hold at least one byte; one-byte rows have no split and
        // are skipped.
        for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
            Decoder d(50ms);
            auto t = Clock::time_point{} + 1s;
            d.feed(std::string_view(c.bytes).substr(0, cut), t);
            // Draining 10 ms after the first part must not settle an unfinished sequence. The
            // second part comes at 40 ms, inside the 50 ms deadline, and the last drain at 100 ms
            // lies 60 ms after it, so whatever is still waiting gets settled.
            auto events = drain(d, t + 10ms);
            d.feed(std::string_view(c.bytes).substr(cut), t + 40ms);
            auto rest = drain(d, t + 40ms);
            events.insert(events.end(), rest.begin(), rest.end());
            rest = drain(d, t + 100ms);
            events.insert(events.end(), rest.begin(), rest.end());
            EXPECT_EQ(events, c.events) << c.name << " cut at " << cut;
        }
    }
}

TEST(DecoderTest, LongGapsFallBackToEscAndAlt) {
    struct Gap {
        const char* name;
        std::string first, second;
        std::vector<Event> events;
    };
    // Once the deadline passes, Esc and the character after it become an Alt key and the remaining
    // bytes plain characters; the late part is then read on its own. Half a character gives one
    // replacement character for its two bytes, and the stray last byte gives another.
    const std::vector<Gap> cases = {
        {"esc then letter", "\x1b", "a", {key(KeyCode::Esc), char_key('a')}},
        {"esc [ then A", "\x1b[", "A", {char_key('[', Mod::Alt), char_key('A')}},
        {"unfinished csi",
         "\x1b[1;",
         "5A",
         {char_key('[', Mod::Alt), char_key('1'), char_key(';'), char_key('5'), char_key('A')}},
        {"esc O then P", "\x1bO", "P", {char_key('O', Mod::Alt), char_key('P')}},
        {"half a character", "\xE4\xB8", "\xAD", {char_key(0xFFFD), char_key(0xFFFD)}},
    };
    for (const auto& c : cases) {
        Decoder d(50ms);
        auto t = Clock::time_point{} + 1s;
        d.feed(c.first, t);
        // The deadline is exact: nothing at 49 ms, everything at 50 ms. After that drain no
        // deadline may be left, or a loop that waits for it would keep waking for nothing.
        EXPECT_FALSE(d.next(t + 49ms)) << c.name;
        ASSERT_TRUE(d.deadline()) << c.name;
        EXPECT_EQ(*d.deadline(), t + 50ms) << c.name;
        auto events = drain(d, t + 50ms);
        EXPECT_FALSE(d.deadline()) << c.name;
        d.feed(c.second, t + 200ms);
        auto rest = drain(d, t + 200ms);
        events.insert(events.end(), rest.begin(), rest.end());
        EXPECT_EQ(events, c.events) << c.name;
    }
}

TEST(DecoderTest, CursorReportOnlyWhenRequested) {
    // The same bytes can be F3 with modifiers or a cursor report, and only the request decides. As
    // a key, 40 - 1 is 39, or 32 + 4 + 2 + 1, which holds Ctrl, Alt and Shift; the 32 is not
    // reported. As a report, row 12 and column 40 become x 39 and y 11.
    EXPECT_EQ(decode_all("\x1b[12;40R"), (std::vector<Event>{function_key(3, Mod::Shift | Mod::Alt | Mod::Ctrl)}));
    EXPECT_EQ(decode_all("\x1b[12;40R", true), (std::vector<Event>{CursorPositionEvent{39, 11}}));
    Decoder d(50ms);
    d.expect_cursor_report();
    auto t = Clock::time_point{} + 1s;
    // One request is used up by one report. The second 3;4R is a key again: 4 - 1 is 3, Shift and
    // Alt.
    d.feed("x\x1b[3;4R\x1b[3;4R", t);
    auto events = drain(d, t);
    EXPECT_EQ(events,
              (std::vector<Event>{char_key('x'), CursorPositionEvent{3, 2}, function_key(3, Mod::Shift | Mod::Alt)}));
}

TEST(DecoderTest, PasteHasNoDeadlineAndKeepsEscapesAsText) {
    Decoder d(50ms);
    auto t = Clock::time_point{} + 1s;
    // The trailing Esc could be the start of the end marker, yet five seconds later it has still
    // not been turned into a key. When the real marker follows, that first Esc proves to be text
    // and shows up as ^[.
    d.feed("\x1b[200~one\x1b", t);
    EXPECT_FALSE(d.next(t + 5s));
    d.feed("\x1b[201~", t + 6s);
    EXPECT_EQ(d.next(t + 6s), Event(PasteEvent{"one^["}));
    d.feed("q", t + 6s);
    EXPECT_EQ(d.next(t + 6s), Event(char_key('q')));
}

}  // namespace
}  // namespace termkit::core

namespace termkit::core {
namespace {

// Random input, including broken sequences: feeding it byte by byte (gaps below the deadline)
// gives the same events as feeding it at once, and no character event carries a control.
TEST(DecoderTest, RandomInputDecodesTheSameWhateverTheChunking) {
    // The fixed seed makes a failing round repeat with the same input.
    std::mt19937 rng(99);
    // The pieces are fragments of keys, mouse reports, pastes, OSC strings and UTF-8 characters.
    // Chance joins them into valid sequences or leaves them broken; C3 and A9, for example, form a
    // character only when they meet.
    const std::string pieces[] = {"\x1b", "[", "O",  "<", "0",         "1",         ";",    "M",    "m",
                                  "~",    "A", "2",  "R", "\x1b[200~", "\x1b[201~", "\xC3", "\xA9", "\xE4\xB8\xAD",
                                  "\x07", "]", "\\", "q", " ",         "\x7f"};
    for (int round = 0; round < 2000; ++round) {
        std::string input;
        int n = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) input += pieces[rng() % std::size(pieces)];
        auto t = Clock::time_point{} + 1s;
        Decoder whole(50ms), bytewise(50ms);
        whole.feed(input, t);
        auto expected = drain(whole, t);
        std::vector<Event> got;
        for (std::size_t i = 0; i < input.size(); ++i) {
            // Byte i arrives i milliseconds after the start, so neighbouring bytes are 1 ms apart.
            bytewise.feed(input.substr(i, 1), t + std::chrono::milliseconds(i));
            auto part = drain(bytewise, t + std::chrono::milliseconds(i));
            got.insert(got.end(), part.begin(), part.end());
        }
        // The last byte was fed at size - 1 ms, so this moment is 101 ms after it and past the
        // deadline for both decoders.
        auto late = t + std::chrono::milliseconds(input.size()) + 100ms;
        auto rest = drain(whole, late);
        expected.insert(expected.end(), rest.begin(), rest.end());
        rest = drain(bytewise, late);
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(got, expected) << "round " << round;
        for (const auto& e : got) {
            // Ctrl keys are left out of this check; for other characters C0 controls, DEL and the
            // C1 range 80 to 9F must not appear.
            if (auto* k = std::get_if<KeyEvent>(&e); k && k->code == KeyCode::Char && !has(k->mods, Mod::Ctrl)) {
                EXPECT_TRUE(k->ch >= 0x20 && k->ch != 0x7F && !(k->ch >= 0x80 && k->ch < 0xA0)) << "round " << round;
            }
        }
    }
}

// A paste of megabytes without its end yet arrives in parts of bounded size, each cut between
// characters and never inside a CR LF pair; together they are the whole text, and no part is a
// key.
TEST(DecoderTest, AHugePasteArrivesInBoundedPartsOfWholeCharacters) {
    Decoder d(50ms);
    auto t = Clock::time_point{} + 1s;
    // The repeated unit is 5 bytes long and the feeds below are 4096, which leaves a remainder of
    // 1. The cut therefore moves by one byte each time and falls inside the two-byte character and
    // between CR and LF as well.
    std::string text;
    while (text.size() < 3 * (1u << 20)) text += "\xC3\xA9x\r\n";  // é, x, CR LF
    d.feed("\x1b[200~", t);
    std::string joined;
    std::size_t parts = 0;
    for (std::size_t at = 0; at < text.size(); at += 4096) {
        d.feed(std::string_view(text).substr(at, 4096), t);
        // Parts have to be taken out while the paste is still open; the end marker is sent only
        // after this loop.
        while (auto e = d.next(t)) {
            ASSERT_TRUE(std::holds_alternative<PasteEvent>(*e));
            const std::string& part = std::get<PasteEvent>(*e).text;
            EXPECT_LE(part.size(), 1u << 20);
            joined += part;
            ++parts;
        }
    }
    d.feed("\x1b[201~q", t);
    // Exactly two events may remain: the last part of the paste and the q, which shows that the
    // decoder has left paste mode.
    auto rest = drain(d, t);
    ASSERT_EQ(rest.size(), 2u);
    joined += std::get<PasteEvent>(rest[0]).text;
    EXPECT_EQ(rest[1], Event(char_key('q')));
    EXPECT_GE(parts, 2u);
    std::string expected;
    // Each 5-byte unit comes back as 4 bytes, since CR LF is delivered as a single LF. A character
    // or line end broken at a part boundary would make the joined text differ.
    for (std::size_t at = 0; at < text.size(); at += 5) expected += "\xC3\xA9x\n";
    EXPECT_EQ(joined, expected);
}

}  // namespace
}  // namespace termkit::core
