#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "emberwick/internal/parser/aggregated_history.hpp"

namespace emberwick::parser {
namespace {

using std::chrono::hours;
using std::chrono::seconds;
using std::chrono::sys_seconds;

constexpr std::int64_t hour = 3600;
// 2023-11-14 00:00:00 UTC, a multiple of 6 hours.
constexpr std::int64_t day_start = 1699920000;

sys_seconds at(std::int64_t unix_seconds) { return sys_seconds{seconds{unix_seconds}}; }

AggregatedBucket bucket(std::int64_t start, std::int64_t requests, std::int64_t bytes, std::int64_t status2xx = 0) {
    return AggregatedBucket{.Time = at(start), .Requests = requests, .Bytes = bytes, .Status2xx = status2xx};
}

ErrorEntry error(std::int64_t time, const std::string& uri) {
    return ErrorEntry{.Time = at(time), .Status = 500, .Method = "GET", .URI = uri, .Host = "h", .RemoteIP = "ip"};
}

// Runs each test in a zone whose offset is not a whole number of hours (UTC+05:45, no
// daylight saving), so that any use of local time in the bucket arithmetic shows.
class HistoryTransforms : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        ::setenv("TZ", "<+0545>-05:45", 1);
        ::tzset();
    }
    void TearDown() override {
        if (saved_) ::setenv("TZ", saved_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

std::string localClock(sys_seconds time) {
    const std::time_t t = time.time_since_epoch().count();
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

TEST_F(HistoryTransforms, FilterSinceAfterEverythingKeepsOnlyTheHostAndAddressCounts) {
    AggregatedHistory history;
    history.Buckets = {bucket(day_start, 10, 100), bucket(day_start + hour, 5, 50)};
    (*history.TopHosts)["a.test"] = 15;
    (*history.TopIPs)["10.0.0.1"] = 15;
    history.TotalReqs = 15;
    history.TotalBytes = 150;
    history.DurSumSecs = 3;
    history.Errors = {error(day_start + 10, "/x")};

    history.FilterSince(day_start + 2 * hour);
    EXPECT_TRUE(history.Buckets.empty());
    EXPECT_EQ(history.TotalReqs, 0);
    EXPECT_EQ(history.TotalBytes, 0);
    EXPECT_EQ(history.DurSumSecs, 0);
    EXPECT_TRUE(history.Errors.empty());
    EXPECT_EQ(*history.TopHosts, (CountMap{{"a.test", 15}}));
    EXPECT_EQ(*history.TopIPs, (CountMap{{"10.0.0.1", 15}}));

    const auto stats = history.ToStats();
    EXPECT_EQ(stats->TotalRequests, 0);
    EXPECT_EQ(stats->AvgDurationMs, 0);
    EXPECT_TRUE(stats->StatusCodes.empty());
    EXPECT_EQ(stats->TopHosts->size(), 1u);
    EXPECT_EQ(stats->TopIPs->size(), 1u);
}

TEST_F(HistoryTransforms, FilterSinceKeepsTheWholeHistoryAverage) {
    AggregatedHistory history;
    history.Buckets = {bucket(day_start, 100, 1000), bucket(day_start + hour, 30, 300),
                       bucket(day_start + 2 * hour, 20, 200)};
    history.TotalReqs = 150;
    history.TotalBytes = 1500;
    history.DurSumSecs = 30;
    history.Errors = {error(day_start + hour - 1, "/before"), error(day_start + 2 * hour, "/late"),
                      error(day_start + hour, "/edge")};

    // since equal to a bucket's start keeps that bucket
    history.FilterSince(day_start + hour);
    ASSERT_EQ(history.Buckets.size(), 2u);
    EXPECT_EQ(history.Buckets[0].Time, at(day_start + hour));
    EXPECT_EQ(history.TotalReqs, 50);
    EXPECT_EQ(history.TotalBytes, 500);
    EXPECT_DOUBLE_EQ(history.DurSumSecs, 10);
    ASSERT_EQ(history.Errors.size(), 2u);
    EXPECT_EQ(history.Errors[0].URI, "/late");
    EXPECT_EQ(history.Errors[1].URI, "/edge");

    EXPECT_DOUBLE_EQ(history.ToStats()->AvgDurationMs, 200);
}

TEST_F(HistoryTransforms, ToStatsCountsEachClassUnderOneCodeAndSharesTheMaps) {
    AggregatedHistory history;
    history.Buckets = {bucket(day_start, 5, 10, 5), bucket(day_start + hour, 7, 20, 7)};
    history.Buckets[1].Status4xx = 2;
    history.Buckets[1].Status5xx = 1;
    history.TotalReqs = 12;
    history.TotalBytes = 30;
    history.DurSumSecs = 1.2;
    (*history.TopHosts)["a.test"] = 12;

    const auto stats = history.ToStats();
    EXPECT_EQ(stats->TotalRequests, 12);
    EXPECT_EQ(stats->TotalBytes, 30);
    EXPECT_DOUBLE_EQ(stats->AvgDurationMs, 100);
    EXPECT_EQ(stats->StatusCodes, (std::map<std::int64_t, std::int64_t>{{200, 12}, {301, 0}, {404, 2}, {500, 1}}));
    EXPECT_EQ(stats->TopHosts, history.TopHosts);
    EXPECT_EQ(stats->TopIPs, history.TopIPs);

    const auto empty = AggregatedHistory{}.ToStats();
    EXPECT_EQ(empty->TotalRequests, 0);
    EXPECT_TRUE(empty->StatusCodes.empty());
    ASSERT_NE(empty->TopHosts, nullptr);
    EXPECT_TRUE(empty->TopHosts->empty());
}

TEST_F(HistoryTransforms, ToBucketsAlignsToTheEpochNotToLocalTime) {
    AggregatedHistory history;
    history.Buckets = {bucket(day_start + hour, 1, 10), bucket(day_start + 2 * hour, 2, 20),
                       bucket(day_start + 7 * hour, 4, 40)};
    const auto six = history.ToBuckets(hours(6));
    ASSERT_EQ(six.size(), 2u);
    EXPECT_EQ(six[0].Time, at(day_start));
    EXPECT_EQ(six[0].Requests, 3);
    EXPECT_EQ(six[0].Bytes, 30);
    EXPECT_EQ(six[1].Time, at(day_start + 6 * hour));
    EXPECT_EQ(six[1].Requests, 4);
    // 00:00 and 06:00 UTC, shown at 05:45 and 11:45 in this zone.
    EXPECT_EQ(localClock(six[0].Time), "05:45");
    EXPECT_EQ(localClock(six[1].Time), "11:45");

    const auto hourly = history.ToBuckets(hours(1));
    ASSERT_EQ(hourly.size(), 3u);
    EXPECT_EQ(hourly[2].Time, at(day_start + 7 * hour));
}

TEST_F(HistoryTransforms, ToBucketsBelowOneSecondUsesSeconds) {
    AggregatedHistory history;
    history.Buckets = {bucket(11, 1, 1), bucket(10, 2, 2), bucket(-1, 4, 4)};
    for (const auto size : {std::chrono::nanoseconds(0), std::chrono::nanoseconds(-5),
                            std::chrono::nanoseconds(std::chrono::milliseconds(999))}) {
        const auto bars = history.ToBuckets(size);
        ASSERT_EQ(bars.size(), 3u);
        EXPECT_EQ(bars[0].Time, at(-1));
        EXPECT_EQ(bars[1].Time, at(10));
        EXPECT_EQ(bars[2].Time, at(11));
    }
    EXPECT_TRUE(AggregatedHistory{}.ToBuckets(hours(1)).empty());
}

TEST_F(HistoryTransforms, RecentErrorsGivesTheNewestFirst) {
    AggregatedHistory history;
    for (int i = 0; i < 250; ++i) history.Errors.push_back(error((i * 37) % 250, std::to_string(i)));
    EXPECT_TRUE(history.RecentErrors(0).empty());
    EXPECT_TRUE(history.RecentErrors(-1).empty());

    const auto newest = history.RecentErrors(100);
    ASSERT_EQ(newest.size(), 100u);
    for (std::size_t i = 0; i < newest.size(); ++i) EXPECT_EQ(newest[i].Time, at(249 - static_cast<std::int64_t>(i)));
    EXPECT_EQ(history.RecentErrors(1000).size(), 250u);
    // The history's own list keeps its order.
    EXPECT_EQ(history.Errors[1].URI, "1");
    EXPECT_EQ(history.Errors[1].Time, at(37));
}

}  // namespace
}  // namespace emberwick::parser
