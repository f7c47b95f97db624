#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emberwick/internal/parser/aggregated_history.hpp"

namespace emberwick::parser {
namespace {

using std::chrono::seconds;
using std::chrono::sys_seconds;

sys_seconds at(std::int64_t unix_seconds) { return sys_seconds{seconds{unix_seconds}}; }

std::shared_ptr<AggregatedHistory> parse(const std::string& text) {
    auto result = ParseAggregatedOutput(text);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().one_line());
    return result ? *result : std::make_shared<AggregatedHistory>();
}

const std::string block =
    "BUCKETS\n"
    "1700002800 2 300 1 0 1 0\n"
    "1699999200 3 700 1 1 0 1\n"
    "HOSTS\n"
    "4 alpha.test\n"
    "1 ?\n"
    "IPS\n"
    "3 203.0.113.7\n"
    "2 ?\n"
    "ERRORS\n"
    "1699999300\t500\tGET\t/boom\talpha.test\t203.0.113.7\n"
    "1700002900\t404\tPOST\t/missing?a=b c\t?\t?\n"
    "TOTALS\n"
    "5 1000 0.25\n";

TEST(ParseAggregatedOutput, ReadsEverySectionOfABlock) {
    const auto history = parse(block);
    ASSERT_EQ(history->Buckets.size(), 2u);
    const AggregatedBucket& first = history->Buckets[0];
    EXPECT_EQ(first.Time, at(1699999200));
    EXPECT_EQ(first.Requests, 3);
    EXPECT_EQ(first.Bytes, 700);
    EXPECT_EQ(first.Status2xx, 1);
    EXPECT_EQ(first.Status3xx, 1);
    EXPECT_EQ(first.Status4xx, 0);
    EXPECT_EQ(first.Status5xx, 1);
    EXPECT_EQ(history->Buckets[1].Time, at(1700002800));
    EXPECT_EQ(history->Buckets[1].Status4xx, 1);

    EXPECT_EQ(*history->TopHosts, (CountMap{{"alpha.test", 4}, {"?", 1}}));
    EXPECT_EQ(*history->TopIPs, (CountMap{{"203.0.113.7", 3}, {"?", 2}}));
    EXPECT_EQ(history->TotalReqs, 5);
    EXPECT_EQ(history->TotalBytes, 1000);
    EXPECT_DOUBLE_EQ(history->DurSumSecs, 0.25);

    ASSERT_EQ(history->Errors.size(), 2u);
    const ErrorEntry& error = history->Errors[0];
    EXPECT_EQ(error.Time, at(1699999300));
    EXPECT_EQ(error.Status, 500);
    EXPECT_EQ(error.Method, "GET");
    EXPECT_EQ(error.URI, "/boom");
    EXPECT_EQ(error.Host, "alpha.test");
    EXPECT_EQ(error.RemoteIP, "203.0.113.7");
    EXPECT_EQ(history->Errors[1].URI, "/missing?a=b c");
    EXPECT_EQ(history->Errors[1].Host, "?");
}

TEST(ParseAggregatedOutput, FailsOnlyWithoutAnySectionLine) {
    for (const std::string text : {"", "   \n\t\n ", "12 alpha.test\n1 2 3\n"}) {
        const auto result = ParseAggregatedOutput(text);
        ASSERT_FALSE(result.has_value()) << text;
        EXPECT_EQ(result.error().message(), "no aggregation output received from server");
    }
    // Sections without data: an empty history and no error.
    const auto empty = parse("BUCKETS\nHOSTS\nIPS\nERRORS\nTOTALS\n0 0 0\n");
    EXPECT_TRUE(empty->Buckets.empty());
    EXPECT_TRUE(empty->TopHosts->empty());
    EXPECT_TRUE(empty->TopIPs->empty());
    EXPECT_TRUE(empty->Errors.empty());
    EXPECT_EQ(empty->TotalReqs, 0);
}

TEST(ParseAggregatedOutput, MergesBlocksBySumming) {
    const auto history = parse(block + block);
    ASSERT_EQ(history->Buckets.size(), 2u);
    EXPECT_EQ(history->Buckets[0].Requests, 6);
    EXPECT_EQ(history->Buckets[0].Bytes, 1400);
    EXPECT_EQ(history->Buckets[0].Status5xx, 2);
    EXPECT_EQ((*history->TopHosts)["alpha.test"], 8);
    EXPECT_EQ((*history->TopIPs)["?"], 4);
    EXPECT_EQ(history->TotalReqs, 10);
    EXPECT_EQ(history->TotalBytes, 2000);
    EXPECT_DOUBLE_EQ(history->DurSumSecs, 0.5);
    // Error lines of all blocks in text order, repeats kept.
    ASSERT_EQ(history->Errors.size(), 4u);
    EXPECT_EQ(history->Errors[0].URI, "/boom");
    EXPECT_EQ(history->Errors[1].URI, "/missing?a=b c");
    EXPECT_EQ(history->Errors[2].URI, "/boom");
    EXPECT_EQ(history->Errors[3].URI, "/missing?a=b c");

    const auto same_bucket = parse(
        "BUCKETS\n1700000000 3 300 3 0 0 0\nTOTALS\n3 300 0\n"
        "BUCKETS\n1700000000 3 300 3 0 0 0\nTOTALS\n3 300 0\n");
    ASSERT_EQ(same_bucket->Buckets.size(), 1u);
    EXPECT_EQ(same_bucket->Buckets[0].Requests, 6);
    EXPECT_EQ(same_bucket->Buckets[0].Bytes, 600);
    EXPECT_EQ(same_bucket->Buckets[0].Status2xx, 6);
}

TEST(ParseAggregatedOutput, BucketLines) {
    const auto history = parse(
        "stray 1 2 3 4 5 6\n"  // before any section: ignored
        "BUCKETS\n"
        "3600 1 2 3 4 5\n"                         // six fields: ignored
        "1.7e+09 1 2 3 4 5 6\n"                    // start not an integer: ignored
        "+7200 1 x 1 0 0 0 extra fields\n"         // bytes unreadable: adds 0; extras ignored
        "  -3600\t2 20 2 0 0 0  \r\n"              // tabs, blanks and CR around fields
        "10800 9223372036854775808 1 1 1 1 1\n");  // requests out of range: adds 0
    ASSERT_EQ(history->Buckets.size(), 3u);
    EXPECT_EQ(history->Buckets[0].Time, at(-3600));
    EXPECT_EQ(history->Buckets[0].Requests, 2);
    EXPECT_EQ(history->Buckets[1].Time, at(7200));
    EXPECT_EQ(history->Buckets[1].Requests, 1);
    EXPECT_EQ(history->Buckets[1].Bytes, 0);
    EXPECT_EQ(history->Buckets[1].Status2xx, 1);
    EXPECT_EQ(history->Buckets[2].Time, at(10800));
    EXPECT_EQ(history->Buckets[2].Requests, 0);
    EXPECT_EQ(history->Buckets[2].Bytes, 1);
}

TEST(ParseAggregatedOutput, HostAndAddressLines) {
    const auto history = parse(
        "HOSTS\n"
        "12 my host\n"
        "3   spaced\t out \n"
        "7\n"
        "x broken.test\n"
        "0 zero.test\n"
        "IPS\n"
        "5 10.0.0.1 extra\n"
        "10.0.0.2\n"
        "bad 10.0.0.3\n"
        "2 10.0.0.1\n");
    EXPECT_EQ(*history->TopHosts, (CountMap{{"my host", 12}, {"spaced out", 3}, {"broken.test", 0}, {"zero.test", 0}}));
    EXPECT_EQ(*history->TopIPs, (CountMap{{"10.0.0.1", 7}, {"10.0.0.3", 0}}));
}

TEST(ParseAggregatedOutput, ErrorLines) {
    const auto history = parse(
        "ERRORS\n"
        "100.9\t404\tGET\t/a\th\t1.1.1.1\n"         // fraction dropped, not rounded
        "-5.5\t500\tGET\t/b\th\t1.1.1.1\n"          // towards zero
        "1.7e9\tnope\tGET\t/c\th\t1.1.1.1\tx\ty\n"  // exponent accepted; bad status 0; extras
        "200\t404\tGET\t/d\th\t\n"                  // empty address: the trim leaves 5 parts
        "when\t404\tGET\t/e\th\t1.1.1.1\n"          // time not a number
        "inf\t404\tGET\t/f\th\t1.1.1.1\n"           // not a decimal number
        "1e300\t404\tGET\t/g\th\t1.1.1.1\n"         // outside the time range
        "300 404 GET /h h 1.1.1.1\n"                // blanks are not separators here
        "400\t401\tGET\t\th\t::1\n");               // an empty URI in the middle stays
    ASSERT_EQ(history->Errors.size(), 4u);
    EXPECT_EQ(history->Errors[0].Time, at(100));
    EXPECT_EQ(history->Errors[0].URI, "/a");
    EXPECT_EQ(history->Errors[1].Time, at(-5));
    EXPECT_EQ(history->Errors[2].Time, at(1700000000));
    EXPECT_EQ(history->Errors[2].Status, 0);
    EXPECT_EQ(history->Errors[2].RemoteIP, "1.1.1.1");
    EXPECT_EQ(history->Errors[3].URI, "");
    EXPECT_EQ(history->Errors[3].RemoteIP, "::1");
}

TEST(ParseAggregatedOutput, TotalsLines) {
    const std::vector<std::tuple<std::string, std::int64_t, std::int64_t, double>> cases = {
        {"10 2048", 10, 2048, 0},      {"10 2048 1.5", 10, 2048, 1.5}, {"10 2048 1.23457e+06", 10, 2048, 1.23457e+06},
        {"10 2048 slow", 10, 2048, 0}, {"x 2048 1", 0, 2048, 1},       {"10", 0, 0, 0},
    };
    for (const auto& [line, requests, bytes, seconds] : cases) {
        const auto history = parse("TOTALS\n" + line + "\n");
        EXPECT_EQ(history->TotalReqs, requests) << line;
        EXPECT_EQ(history->TotalBytes, bytes) << line;
        EXPECT_DOUBLE_EQ(history->DurSumSecs, seconds) << line;
    }
}

TEST(ParseAggregatedOutput, SectionNamesMustStandAlone) {
    const auto history = parse(
        "  HOSTS  \r\n"
        "1 a.test\n"
        "hosts\n"          // not a section name: a one-field host line, ignored
        "BUCKETS extra\n"  // not a section name either: host "extra" with count 0
        "\n"
        "TOTALS\n"
        "1 10 0\n");
    EXPECT_EQ(*history->TopHosts, (CountMap{{"a.test", 1}, {"extra", 0}}));
    EXPECT_EQ(history->TotalReqs, 1);
}

}  // namespace
}  // namespace emberwick::parser
