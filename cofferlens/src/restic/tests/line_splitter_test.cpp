#include "cofferlens/src/restic/line_splitter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cofferlens::restic {
namespace {

// Feeds `chunks` one by one, taking every complete line after each, then the rest at the end.
std::vector<std::string> lines_of(const std::vector<std::string>& chunks) {
    LineSplitter splitter;
    std::vector<std::string> out;
    for (const auto& chunk : chunks) {
        splitter.buffer() += chunk;
        while (const auto line = splitter.next(false)) out.emplace_back(*line);
    }
    while (const auto line = splitter.next(true)) out.emplace_back(*line);
    return out;
}

TEST(LineSplitter, LinesAreTheSameWhereverTheChunksBreak) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"whole lines", {"a\nb\n"}, {"a", "b"}},
        {"split inside a line", {"ab", "c\nd", "e\n"}, {"abc", "de"}},
        {"CR LF split between chunks", {"a\r", "\nb\r\n"}, {"a", "b"}},
        {"blank lines kept", {"\n\r\n", "\n"}, {"", "", ""}},
        {"unterminated rest as it is", {"a\nrest\r"}, {"a", "rest\r"}},
        {"CR alone is not an end", {"a\rb\n"}, {"a\rb"}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(lines_of(c.chunks), c.lines) << c.name;
}

}  // namespace
}  // namespace cofferlens::restic
