/*
 * Pins down the text that the formatting helpers produce for sizes, counts, bucket lengths,
 * rankings and durations. The table-driven cases hand one input at a time to a helper and stream
 * that input on failure, which names the broken row. The rankings are fed from ordered and
 * unordered maps, and the result must not depend on iteration order.
 */
#include "emberwick/internal/tui/format.hpp"

#include <map>
#include <unordered_map>

#include <gtest/gtest.h>

namespace emberwick::tui {
namespace {

using namespace std::chrono_literals;

TEST(FormatBytes, ThresholdsAndRounding) {
    // The unit is chosen before rounding: 1048575 bytes are 1023.999 KB, still below the MB
    // threshold, and print as 1024.00 KB.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0 B"},
        {-5, "-5 B"},
        {1023, "1023 B"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},
        {1073741823, "1024.00 MB"},
        {1073741824, "1.00 GB"},
        {5LL * 1024 * 1024 * 1024 * 1024, "5120.00 GB"},
    };
    for (const auto& [bytes, want] : cases) EXPECT_EQ(formatBytes(bytes), want) << bytes;
}

TEST(FormatComma, GroupsOfThree) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {12345, "12,345"},
        {100000, "100,000"},
        {1234567, "1,234,567"},
        {9223372036854775807LL, "9,223,372,036,854,775,807"},
    };
    for (const auto& [n, want] : cases) EXPECT_EQ(formatComma(n), want) << n;
}

TEST(BucketSizeLabel, DaysHoursMinutes) {
    EXPECT_EQ(bucketSizeLabel(24h), "DAY");
    EXPECT_EQ(bucketSizeLabel(48h), "DAY");
    EXPECT_EQ(bucketSizeLabel(6h), "6H");
    EXPECT_EQ(bucketSizeLabel(1h), "1H");
    // Hours are cut, not rounded: 90 minutes are 1.5 hours and read 1H.
    EXPECT_EQ(bucketSizeLabel(90min), "1H");
    EXPECT_EQ(bucketSizeLabel(59min), "59M");
    EXPECT_EQ(bucketSizeLabel(30min), "30M");
}

TEST(TopN, RanksByCountThenKey) {
    const std::unordered_map<std::string, std::int64_t> counts = {{"a", 5}, {"b", 9}, {"c", 5}};
    EXPECT_EQ(topN(counts, 2), (std::vector<kv>{{"b", 9}, {"a", 5}}));
    EXPECT_EQ(topN(counts, 8), (std::vector<kv>{{"b", 9}, {"a", 5}, {"c", 5}}));
    EXPECT_TRUE(topN(std::unordered_map<std::string, std::int64_t>{}, 8).empty());
    EXPECT_TRUE(topN(counts, 0).empty());
}

TEST(TopN, TiesCompareBytesNotLocale) {
    // By byte value B is 0x42, a 0x61, b 0x62, and the accented letter starts with 0xc3, so it
    // comes last.
    const std::map<std::string, std::int64_t> counts = {{"b", 1}, {"B", 1}, {"\xc3\xa9", 1}, {"a", 1}};
    EXPECT_EQ(topN(counts, 4), (std::vector<kv>{{"B", 1}, {"a", 1}, {"b", 1}, {"\xc3\xa9", 1}}));
}

TEST(FormatDuration, HoursMinutesSeconds) {
    // Rounding to whole seconds comes before the split into units: 59.5 becomes 60 and then 1m0s,
    // not 60s.
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0s"},     {0.49, "0s"},     {0.5, "1s"},
        {45, "45s"},   {59.5, "1m0s"},   {60, "1m0s"},
        {125, "2m5s"}, {3605, "1h0m5s"}, {26 * 3600 + 180, "26h3m0s"},
    };
    for (const auto& [secs, want] : cases) EXPECT_EQ(formatDuration(std::chrono::duration<double>(secs)), want) << secs;
}

}  // namespace
}  // namespace emberwick::tui
