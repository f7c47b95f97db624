// A history narrowed to its window: totals, codes, percentiles, lists, bars and errors.

#include <gtest/gtest.h>

#include "emberwick/internal/parser/aggregated_history.hpp"

namespace emberwick::parser {
namespace {

using std::chrono::hours;
using std::chrono::seconds;
using std::chrono::sys_seconds;

// A multiple of 86400, so bars of one hour and of six hours both have an edge here.
constexpr std::int64_t kDay = 1797724800;  // a midnight, UTC
constexpr std::int64_t kHour = 3600;

sys_seconds at(std::int64_t unix_seconds) { return sys_seconds{seconds{unix_seconds}}; }

// Every request of the hour has the same code, duration, host, address and path, so each expected
// figure can be worked out from the request counts. Each hour also brings ten bytes per request
// and one skipped line.
HourFigures hour(std::int64_t requests, std::int64_t code, double seconds, const std::string& host) {
    HourFigures figures;
    figures.Requests = requests;
    figures.Bytes = requests * 10;
    // In seconds, like the history's durations; ToStats turns the average into milliseconds.
    figures.DurationSum = seconds * static_cast<double>(requests);
    figures.StatusCodes[code] = requests;
    figures.Latency.AddToBucket(LatencyHistogram::BucketOf(seconds), requests);
    figures.Hosts[host] = requests;
    figures.Addresses["10.0.0.1"] = requests;
    figures.Paths["/"] = requests;
    figures.Skipped = 1;
    return figures;
}

// From kDay on there are 90 + 6 + 4 = 100 requests, so percentiles can be read off directly: the
// 50th request took 0.010 s, the 95th falls among the six of 0.100 s and the 99th among the four
// of 1.0 s.
AggregatedHistory sample() {
    AggregatedHistory history;
    history.Hours[kDay - kHour] = hour(1000, 200, 9, "old.test");  // before the window
    history.Hours[kDay] = hour(90, 200, 0.010, "a.test");
    history.Hours[kDay + 2 * kHour] = hour(6, 404, 0.100, "a.test");
    history.Hours[kDay + 7 * kHour] = hour(4, 503, 1.0, "b.test");
    history.UndatedSkipped = 5;
    // Listed oldest first. The two records with equal times are in line order, which the tests of
    // ties depend on.
    history.Errors = {
        ErrorEntry{.Time = at(kDay - 10), .Status = 500, .URI = "/old"},
        ErrorEntry{.Time = at(kDay + 2 * kHour + 5), .Status = 404, .URI = "/first"},
        ErrorEntry{.Time = at(kDay + 2 * kHour + 5), .Status = 404, .URI = "/second"},
        ErrorEntry{.Time = at(kDay + 7 * kHour), .Status = 503, .URI = "/newest"},
    };
    return history;
}

TEST(HistoryWindow, EveryFigureCountsOnlyTheHoursOfTheWindow) {
    AggregatedHistory history = sample();
    // The bound is inclusive: the hour starting exactly at kDay stays, while the hour before it
    // and the error ten seconds earlier go.
    history.FilterSince(kDay);
    ASSERT_EQ(history.Hours.size(), 3u);
    const auto stats = history.ToStats();
    EXPECT_EQ(stats->TotalRequests, 100);
    EXPECT_EQ(stats->TotalBytes, 1000);
    EXPECT_EQ(stats->StatusCodes, (std::map<std::int64_t, std::int64_t>{{200, 90}, {404, 6}, {503, 4}}));
    EXPECT_EQ(*stats->TopHosts, (CountMap{{"a.test", 96}, {"b.test", 4}}));
    EXPECT_EQ(*stats->TopIPs, (CountMap{{"10.0.0.1", 100}}));
    EXPECT_EQ(*stats->TopPaths, (CountMap{{"/", 100}}));
    // Weighted by requests: (900 + 600 + 4000) / 100 = 55 ms.
    EXPECT_NEAR(stats->AvgDurationMs, (90 * 10 + 6 * 100 + 4 * 1000) / 100.0, 1e-9);
    // The histogram knows only the bucket of a duration, so a percentile is compared within 2
    // percent.
    EXPECT_NEAR(stats->Latency.Quantile(0.50), 0.010, 0.010 * 0.02);
    EXPECT_NEAR(stats->Latency.Quantile(0.95), 0.100, 0.100 * 0.02);
    EXPECT_NEAR(stats->Latency.Quantile(0.99), 1.0, 0.02);
    // Each of the three hours left brings one skipped line. The five without a time can't be
    // placed before the window, so filtering keeps them.
    EXPECT_EQ(stats->SkippedLines, 3 + 5) << "the window's hours and the lines without a time";
    ASSERT_EQ(history.Errors.size(), 3u);
    EXPECT_EQ(history.Errors[0].URI, "/first");
}

TEST(HistoryWindow, BarsCoverTheWholeAxisEmptyOnesIncluded) {
    const AggregatedHistory history = sample();
    struct Case {
        const char* name;
        hours size;
        // Both ends count: the bar that contains until is the last one, so kDay to seven hours and
        // 59 seconds later makes eight hourly bars.
        std::int64_t from, until;
        std::vector<std::int64_t> requests, errors;
    };
    for (const auto& c : {
             Case{"hours", hours(1), kDay, kDay + 7 * kHour + 59, {90, 0, 6, 0, 0, 0, 0, 4}, {0, 0, 6, 0, 0, 0, 0, 4}},
             Case{"6 hours, from inside the first", hours(6), kDay + kHour, kDay + 11 * kHour, {96, 4}, {6, 4}},
             Case{"before the data", hours(1), kDay - 3 * kHour, kDay - 2 * kHour, {0, 0}, {0, 0}},
             Case{"one bar", hours(6), kDay - kHour, kDay - kHour, {1000}, {0}},
         }) {
        const auto bars = history.ToBuckets(c.size, at(c.from), at(c.until));
        ASSERT_EQ(bars.size(), c.requests.size()) << c.name;
        const std::int64_t size = seconds(c.size).count();
        for (std::size_t i = 0; i < bars.size(); ++i) {
            // Bars start at multiples of their size since the epoch, not at from. With six-hour
            // bars, a start at kDay + 1 h is rounded down to kDay, and that bar takes in all of 90
            // + 6 = 96 requests.
            EXPECT_EQ(bars[i].Time, at(c.from / size * size + static_cast<std::int64_t>(i) * size)) << c.name << i;
            EXPECT_EQ(bars[i].Requests, c.requests[i]) << c.name << " bar " << i;
            EXPECT_EQ(bars[i].Bytes, c.requests[i] * 10) << c.name << " bar " << i;
            // Requests with the codes 404 and 503 count as errors, those with 200 don't.
            EXPECT_EQ(bars[i].Errors, c.errors[i]) << c.name << " bar " << i;
        }
    }
}

// Reversing the stored order gives both rules: newest first and, for equal times, the later line
// first. A limit of 3 drops the oldest record, 0 gives an empty list, and a limit above the number
// stored gives all four.
TEST(HistoryWindow, RecentErrorsNewestFirstAndBounded) {
    const AggregatedHistory history = sample();
    const auto errors = history.RecentErrors(3);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].URI, "/newest");
    EXPECT_EQ(errors[1].URI, "/second") << "of equal times, the later line first";
    EXPECT_EQ(errors[2].URI, "/first");
    EXPECT_TRUE(history.RecentErrors(0).empty());
    EXPECT_EQ(history.RecentErrors(100).size(), 4u);
}

// Several servers' histories as one: each figure of the sum is the sum of the servers' figures.
TEST(HistoryWindow, MergedServersAddUpHourByHour) {
    // Not filtered, so the 1000 requests of the hour before kDay count here as well: 1100 from
    // web1 and 15 from web2 make 1115.
    AggregatedHistory web1 = sample();
    AggregatedHistory web2;
    web2.Hours[kDay] = hour(10, 500, 2.0, "a.test");               // an hour web1 has too
    web2.Hours[kDay + 3 * kHour] = hour(5, 200, 0.010, "c.test");  // one it has not
    web2.UndatedSkipped = 2;
    // Has the same time as two of web1's records, which tests how ties between servers are
    // ordered.
    web2.Errors = {ErrorEntry{.Time = at(kDay + 2 * kHour + 5), .Status = 500, .URI = "/web2"}};

    AggregatedHistory fleet;
    fleet.Merge(web1, "web1");
    fleet.Merge(web2, "web2");
    const auto one = web1.ToStats();
    const auto two = web2.ToStats();
    const auto sum = fleet.ToStats();
    EXPECT_EQ(sum->TotalRequests, one->TotalRequests + two->TotalRequests);
    EXPECT_EQ(sum->TotalBytes, one->TotalBytes + two->TotalBytes);
    EXPECT_EQ(sum->SkippedLines, one->SkippedLines + two->SkippedLines);
    EXPECT_EQ(sum->Latency.Count(), one->Latency.Count() + two->Latency.Count());
    EXPECT_EQ(sum->StatusCodes, (std::map<std::int64_t, std::int64_t>{{200, 1095}, {404, 6}, {500, 10}, {503, 4}}));
    EXPECT_EQ(*sum->TopHosts, (CountMap{{"old.test", 1000}, {"a.test", 106}, {"b.test", 4}, {"c.test", 5}}));
    // operator[] adds a missing key with a count of 0, so a lost address fails this comparison and
    // doesn't throw.
    EXPECT_EQ((*sum->TopIPs)["10.0.0.1"], 1115);
    // Adds up requests times seconds for every hour of both servers. The merged average has to
    // come from this sum; the mean of the two servers' averages would give web2's 15 requests as
    // much weight as web1's 1100.
    const double durations = 1000 * 9 + 90 * 0.010 + 6 * 0.100 + 4 * 1.0 + 10 * 2.0 + 5 * 0.010;
    EXPECT_NEAR(sum->AvgDurationMs, durations / 1115 * 1000, 1e-9);

    // The four bars cover an hour that both servers have, one that neither has, one of web1 alone
    // and one of web2 alone: 100, 0, 6 and 5 requests.
    const auto bars = fleet.ToBuckets(hours(1), at(kDay), at(kDay + 3 * kHour));
    const auto bars1 = web1.ToBuckets(hours(1), at(kDay), at(kDay + 3 * kHour));
    const auto bars2 = web2.ToBuckets(hours(1), at(kDay), at(kDay + 3 * kHour));
    ASSERT_EQ(bars.size(), 4u);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(bars[i].Requests, bars1[i].Requests + bars2[i].Requests) << i;
        EXPECT_EQ(bars[i].Errors, bars1[i].Errors + bars2[i].Errors) << i;
    }

    // The error lists interleave by time, each record marked with its server.
    const auto errors = fleet.RecentErrors(10);
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[0].URI, "/newest");
    EXPECT_EQ(errors[0].Server, "web1");
    EXPECT_EQ(errors[1].URI, "/web2") << "of equal times, the later merged first";
    EXPECT_EQ(errors[1].Server, "web2");
    // Merge must put the server's name on the merged records only, leaving its argument as it was.
    EXPECT_TRUE(web1.Errors[0].Server.empty()) << "the servers' own records stay unmarked";
}

}  // namespace
}  // namespace emberwick::parser
