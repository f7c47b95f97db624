/*
 * Checks ParseProgressLine with a table of lines, comparing the whole optional so that a refusal
 * can't pass as zeros. An accepted line is a percent sign and two plain decimal numbers, each
 * after one tab, with nothing behind them and the first no larger than the second: 3 and 9 give
 * {3, 9}.
 */
#include <gtest/gtest.h>

#include "emberwick/internal/parser/history_progress.hpp"

namespace emberwick::parser {
namespace {

TEST(HistoryProgressLine, ReadsTheScriptsProgressAndIgnoresEverythingElse) {
    struct Case {
        std::string_view line;
        std::optional<HistoryProgress> progress;
    };
    // 12345678901 needs more than 32 bits and must be kept whole. Twenty nines exceed even 64 bits
    // and must be refused, not wrapped or clamped.
    for (const auto& c : {
             Case{"%\t0\t9", HistoryProgress{0, 9}},
             Case{"%\t3\t9", HistoryProgress{3, 9}},
             Case{"%\t9\t9", HistoryProgress{9, 9}},
             Case{"%\t0\t0", HistoryProgress{0, 0}},
             Case{"%\t12345678901\t12345678901", HistoryProgress{12345678901, 12345678901}},
             Case{"%\t10\t9", std::nullopt},  // more done than found
             Case{"%\t-1\t9", std::nullopt},
             Case{"%\t+1\t9", std::nullopt},
             Case{"%\t1\t9\t", std::nullopt},
             Case{"%\t1\t9\t2", std::nullopt},
             Case{"%\t1", std::nullopt},
             Case{"%\t\t9", std::nullopt},
             Case{"%\t1 \t9", std::nullopt},
             Case{"%\t1\t9\r", std::nullopt},
             Case{"%\tone\tnine", std::nullopt},
             Case{"%\t99999999999999999999\t99999999999999999999", std::nullopt},
             Case{"% 1 9", std::nullopt},
             Case{"%1\t9", std::nullopt},
             Case{"H\t3600\t1\t2\t0.5", std::nullopt},  // a figures line
             Case{"#\t1\t2\t3600\t3600", std::nullopt},
             Case{"", std::nullopt},
         }) {
        EXPECT_EQ(ParseProgressLine(c.line), c.progress) << c.line;
    }
}

}  // namespace
}  // namespace emberwick::parser
