/*
 * Checks the line format through parse, the one public entry point. A table feeds single lines and
 * expects one pair or none; the separate tests cover what needs several lines, such as repeated
 * keys, line endings and a last line without one.
 */
#include "cofferlens/src/envfile/parse.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>

namespace cofferlens::envfile {
namespace {

struct LineCase {
    std::string line;
    std::string key;  // empty: the line must be skipped
    std::optional<std::string> value;
};

// Test listings name a case by its line, on one line and the same on every run.
void PrintTo(const LineCase& c, std::ostream* os) {
    // Bytes outside printable ASCII are written as `\x` and two hex digits, a tab as \x09. Where
    // char is signed, bytes from 0x80 up are negative and fail the first comparison; the mask
    // keeps both digit indexes between 0 and 15.
    for (const char ch : c.line) {
        if (ch >= 0x20 && ch < 0x7f) *os << ch;
        else
            *os << "\\x"
                << "0123456789ABCDEF"[(ch >> 4) & 0xF] << "0123456789ABCDEF"[ch & 0xF];
    }
}

class ParseLine : public testing::TestWithParam<LineCase> {};

TEST_P(ParseLine, GivesThePairOrSkips) {
    const auto& c = GetParam();
    const Vars vars = parse(c.line);
    if (c.key.empty()) {
        // The message is evaluated only when the expectation fails, so begin() is dereferenced
        // only on a map that has an entry.
        EXPECT_TRUE(vars.empty()) << "first key: " << vars.begin()->first;
        return;
    }
    // ASSERT_EQ leaves the test here, before begin() could be used on an empty map.
    ASSERT_EQ(vars.size(), 1u);
    EXPECT_EQ(vars.begin()->first, c.key);
    EXPECT_EQ(vars.begin()->second, c.value);
}

// Several rows fix a boundary. "A= # note" keeps "# note", because trimming removes the space that
// would have started a comment. `A="x" # note` keeps its quotes, because the value does not end in
// one when the quotes are checked. "export\tA=1" keeps "export" in the key, since only a space
// after it makes it a prefix.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseLine,
    testing::Values(LineCase{"export RESTIC_REPOSITORY=/srv/repo", "RESTIC_REPOSITORY", "/srv/repo"},
                    LineCase{"export   A=1", "A", "1"}, LineCase{"exportA=1", "exportA", "1"},
                    LineCase{"export A", "", {}}, LineCase{"export\tA=1", "export\tA", "1"},
                    LineCase{"A = \"x y\"", "A", "x y"}, LineCase{"A='x # y'", "A", "x # y"},
                    LineCase{"A=\"x", "A", "\"x"}, LineCase{"A=\"", "A", "\""}, LineCase{"A=\"\"", "A", ""},
                    LineCase{"A='x\"", "A", "'x\""}, LineCase{"A=\"a\\nb\"", "A", "a\\nb"},
                    LineCase{"A=\"  padded  \"", "A", "  padded  "}, LineCase{"A=x # note", "A", "x"},
                    LineCase{"A=x#y", "A", "x#y"}, LineCase{"A= # note", "A", "# note"},
                    LineCase{"A=\"x\" # note", "A", "\"x\""}, LineCase{"A=x   # note", "A", "x"},
                    LineCase{"A=x\t# note", "A", "x\t# note"}, LineCase{"=x", "", {}}, LineCase{"  = x", "", {}},
                    LineCase{"no equals sign", "", {}}, LineCase{"# A=1", "", {}}, LineCase{"   # A=1", "", {}},
                    LineCase{"", "", {}}, LineCase{"my key = v", "my key", "v"}, LineCase{"A=b=c", "A", "b=c"},
                    LineCase{"A=", "A", ""}, LineCase{"EXPORT A=1", "EXPORT A", "1"},
                    // Unicode white space is trimmed like ASCII white space.
                    LineCase{"\u00a0A=1\u3000", "A", "1"}, LineCase{"A=\u2003v\u2003", "A", "v"},
                    LineCase{"A=\u00e9t\u00e9", "A", "\u00e9t\u00e9"}));

TEST(Parse, LaterLineWithTheSameKeyWins) { EXPECT_EQ(parse("A=1\nA=2\n"), (Vars{{"A", "2"}})); }

TEST(Parse, CrLfEndingsGiveTheSamePairsAsLf) {
    const std::string lf = "A=1\nB='two words'\nexport C=3 # c\n";
    std::string crlf;
    for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(parse(crlf), parse(lf));
    // Equal results could still be equally wrong, so one value is also checked by itself.
    EXPECT_EQ(parse(crlf).at("B"), "two words");
}

TEST(Parse, LastLineNeedsNoEndingAndCommentsAndBlanksGiveNothing) {
    EXPECT_EQ(parse("A=1\nB=2"), (Vars{{"A", "1"}, {"B", "2"}}));
    // "#x=1" would be a valid pair without its `#`, so it shows that comments are recognised
    // before the split at the equals sign.
    EXPECT_TRUE(parse("# only comments\n\n   \n#x=1\n").empty());
    EXPECT_TRUE(parse("").empty());
}

TEST(Parse, KeysAreCaseSensitive) { EXPECT_EQ(parse("a=1\nA=2\n"), (Vars{{"A", "2"}, {"a", "1"}})); }

}  // namespace
}  // namespace cofferlens::envfile
