#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "emberwick/internal/parser/stats.hpp"

namespace emberwick::parser {
namespace {

LogEntry entry(const std::string& host, const std::string& ip, std::int64_t status, std::int64_t size,
               double duration) {
    LogEntry e;
    e.Request.Host = host;
    e.Request.RemoteIP = ip;
    e.Status = status;
    e.Size = size;
    e.Duration = duration;
    return e;
}

TEST(Stats, StartsEmptyWithItsMaps) {
    const auto stats = NewStats();
    ASSERT_NE(stats->TopHosts, nullptr);
    ASSERT_NE(stats->TopIPs, nullptr);
    EXPECT_TRUE(stats->TopHosts->empty());
    EXPECT_TRUE(stats->TopIPs->empty());
    EXPECT_TRUE(stats->StatusCodes.empty());
    EXPECT_EQ(stats->TotalRequests, 0);
    EXPECT_EQ(stats->TotalBytes, 0);
    EXPECT_EQ(stats->AvgDurationMs, 0);
    // Two calls never share state.
    EXPECT_NE(NewStats()->TopHosts, stats->TopHosts);
}

TEST(Stats, AddCountsRequestsBytesCodesHostsAndAddresses) {
    const auto stats = NewStats();
    stats->Add(entry("a.test", "10.0.0.1", 200, 100, 0));
    stats->Add(entry("a.test", "10.0.0.2", 404, 50, 0));
    stats->Add(entry("b.test", "10.0.0.1", 200, 0, 0));
    stats->Add(entry("b.test", "", 500, 7, 0));

    EXPECT_EQ(stats->TotalRequests, 4);
    EXPECT_EQ(stats->TotalBytes, 157);
    EXPECT_EQ(stats->StatusCodes, (std::map<std::int64_t, std::int64_t>{{200, 2}, {404, 1}, {500, 1}}));
    EXPECT_EQ(*stats->TopHosts, (CountMap{{"a.test", 2}, {"b.test", 2}}));
    // An entry without an address counts under the empty text.
    EXPECT_EQ(*stats->TopIPs, (CountMap{{"10.0.0.1", 2}, {"10.0.0.2", 1}, {"", 1}}));
}

TEST(Stats, AverageDurationCountsMissingDurationsAsZero) {
    const auto stats = NewStats();
    stats->Add(entry("h", "ip", 200, 0, 0.010));
    stats->Add(entry("h", "ip", 200, 0, 0.030));
    EXPECT_NEAR(stats->AvgDurationMs, 20.0, 1e-9);
    stats->Add(entry("h", "ip", 200, 0, 0));
    EXPECT_NEAR(stats->AvgDurationMs, 40.0 / 3.0, 1e-9);
}

TEST(Stats, BytesPerSecIsZeroUnlessTimeHasPassed) {
    const auto stats = NewStats();
    stats->Add(entry("h", "ip", 200, 1048576, 0));
    const std::vector<std::pair<double, double>> cases = {{0, 0}, {-1, 0}, {-0.5, 0}, {2, 524288}, {0.5, 2097152}};
    for (const auto& [elapsed, expected] : cases) EXPECT_DOUBLE_EQ(stats->BytesPerSec(elapsed), expected) << elapsed;
}

TEST(Stats, HugeSizesWrapAroundInsteadOfTrapping) {
    const auto stats = NewStats();
    stats->Add(entry("h", "ip", 200, INT64_MAX, 0));
    stats->Add(entry("h", "ip", 200, 2, 0));
    EXPECT_EQ(stats->TotalBytes, INT64_MIN + 1);
}

}  // namespace
}  // namespace emberwick::parser
