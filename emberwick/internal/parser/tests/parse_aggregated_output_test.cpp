// The reader of the history script's text: every record, sums over blocks, malformed lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emberwick/internal/parser/aggregated_history.hpp"
#include "emberwick/internal/parser/parse_aggregated_output.hpp"

namespace emberwick::parser {
namespace {

using std::chrono::seconds;
using std::chrono::sys_seconds;

constexpr std::int64_t kHour = 1797796800;  // a multiple of 3600

sys_seconds at(std::int64_t unix_seconds) { return sys_seconds{seconds{unix_seconds}}; }

std::shared_ptr<AggregatedHistory> parse(const std::string& text) {
    auto result = ParseAggregatedOutput(text);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().one_line());
    return result ? *result : std::make_shared<AggregatedHistory>();
}

const std::string h = std::to_string(kHour);
const std::string h2 = std::to_string(kHour + 3600);

const std::string block = "H\t" + h + "\t4\t5000000012\t0.004519649\n" +                                             //
                          "C\t" + h + "\t200\t1\nC\t" + h + "\t503\t3\n" +                                           //
                          "D\t" + h + "\t455\t1\nD\t" + h + "\t654\t3\n" +                                           //
                          "O\t" + h + "\t3\ta.test\nO\t" + h + "\t1\tb.test\n" + "A\t" + h + "\t4\t203.0.113.9\n" +  //
                          "P\t" + h + "\t3\t/x\nP\t" + h + "\t1\t/say\\\"hi\\\\\n" +                                 //
                          "S\t" + h + "\t2\n" +                                                                      //
                          "E\t1797799744\t503\tPOST\t/x?a=b c\tb.test\t203.0.113.9\n" +                              //
                          "H\t" + h2 + "\t1\t10\t0.5\n" +                                                            //
                          "#\t1234\t995\t" + h + "\t" + h2 + "\n";

TEST(ParseAggregatedOutput, ReadsEveryRecordOfABlock) {
    const auto history = parse(block);
    ASSERT_EQ(history->Hours.size(), 2u);
    const HourFigures& first = history->Hours.at(kHour);
    EXPECT_EQ(first.Requests, 4);
    EXPECT_EQ(first.Bytes, 5000000012);
    EXPECT_DOUBLE_EQ(first.DurationSum, 0.004519649);
    EXPECT_EQ(first.StatusCodes, (std::map<std::int64_t, std::int64_t>{{200, 1}, {503, 3}}));
    EXPECT_EQ(first.Latency.Count(), 4);
    EXPECT_EQ(first.Latency.Quantile(1), LatencyHistogram::MiddleOf(654));
    EXPECT_EQ(first.Hosts, (CountMap{{"a.test", 3}, {"b.test", 1}}));
    EXPECT_EQ(first.Addresses, (CountMap{{"203.0.113.9", 4}}));
    EXPECT_EQ(first.Paths, (CountMap{{"/x", 3}, {"/say\"hi\\", 1}})) << "JSON escapes are undone";
    EXPECT_EQ(first.Skipped, 2);
    EXPECT_EQ(history->Hours.at(kHour + 3600).Requests, 1);

    ASSERT_EQ(history->Errors.size(), 1u);
    const ErrorEntry& error = history->Errors[0];
    EXPECT_EQ(error.Time, at(1797799744));
    EXPECT_EQ(error.Status, 503);
    EXPECT_EQ(error.Method, "POST");
    EXPECT_EQ(error.URI, "/x?a=b c");
    EXPECT_EQ(error.Host, "b.test");
    EXPECT_EQ(error.RemoteIP, "203.0.113.9");
}

TEST(ParseAggregatedOutput, BlocksOfSeveralFilesAreSummed) {
    const auto history = parse(block + block + "S\t-\t7\n#\t99\t0\t\t\n");
    const HourFigures& first = history->Hours.at(kHour);
    EXPECT_EQ(first.Requests, 8);
    EXPECT_EQ(first.StatusCodes.at(503), 6);
    EXPECT_EQ(first.Latency.Count(), 8);
    EXPECT_EQ(first.Hosts.at("a.test"), 6);
    EXPECT_EQ(first.Skipped, 4);
    EXPECT_EQ(history->UndatedSkipped, 7);
    EXPECT_EQ(history->Errors.size(), 2u);
}

TEST(ParseAggregatedOutput, MalformedLinesAreSkipped) {
    struct Case {
        const char* name;
        std::string line;
    };
    for (const auto& c : {
             Case{"unknown tag", "X\t" + h + "\t1\t2\t3"},
             Case{"tag of two letters", "HH\t" + h + "\t1\t2\t3"},
             Case{"hour that is no whole hour", "H\t" + std::to_string(kHour + 1) + "\t1\t2\t3"},
             Case{"hour that is no number", "H\tnoon\t1\t2\t3"},
             Case{"too few fields", "H\t" + h + "\t1\t2"},
             Case{"code that is no number", "C\t" + h + "\tOK\t1"},
             Case{"bucket out of range", "D\t" + h + "\t99999999\t1"},
             Case{"error without a time", "E\tyesterday\t500\tGET\t/\th\ta"},
             Case{"space instead of tabs", "H " + h + " 1 2 3"},
             Case{"old format", "BUCKETS"},
         }) {
        const auto alone = ParseAggregatedOutput(c.line + "\n");
        ASSERT_FALSE(alone.has_value()) << c.name;
        EXPECT_EQ(alone.error().one_line(), "no aggregation output received from server") << c.name;
        const auto history = parse(block + c.line + "\n");
        EXPECT_EQ(history->Hours.size(), 2u) << c.name;
        EXPECT_EQ(history->Hours.at(kHour).Requests, 4) << c.name;
        EXPECT_EQ(history->Errors.size(), 1u) << c.name;
    }
}

TEST(ParseAggregatedOutput, JsonEscapesOfTheLogAreUndone) {
    struct Case {
        const char* name;
        std::string raw, text;
    };
    for (const auto& c : {
             Case{"plain", "/a/b", "/a/b"},
             Case{"quote and backslash", R"(/say\"hi\\)", "/say\"hi\\"},
             Case{"slash and controls", R"(\/\t\n)", "/\t\n"},
             Case{"two-byte code", R"(caf\u00e9)", "caf\xC3\xA9"},
             Case{"surrogate pair", R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
             Case{"lone surrogate", R"(\ud83dx)", "\xEF\xBF\xBDx"},
             Case{"broken escape stays", R"(\u12)", R"(\u12)"},
             Case{"unknown escape stays", R"(\q)", R"(\q)"},
             Case{"backslash at the end", "a\\", "a\\"},
         }) {
        const auto history = parse("O\t" + h + "\t1\t" + c.raw + "\n");
        EXPECT_EQ(history->Hours.at(kHour).Hosts, (CountMap{{c.text, 1}})) << c.name;
    }
}

}  // namespace
}  // namespace emberwick::parser
