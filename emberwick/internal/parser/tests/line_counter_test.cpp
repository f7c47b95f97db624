#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emberwick/internal/parser/line_counter.hpp"

namespace emberwick::parser {
namespace {

std::string request(const std::string& host, const std::string& ip, int status, int size) {
    return R"({"request":{"host":")" + host + R"(","remote_ip":")" + ip + R"(","uri":"/p?q=1"},"status":)" +
           std::to_string(status) + R"(,"size":)" + std::to_string(size) + R"(,"duration":0.5})";
}

// The counter holds each request until the next line: after Flush the figures are those of
// decoding and adding every line in order, skipped lines included.
TEST(LineCounter, CountsEveryLineOnceByTheTimeItIsFlushed) {
    const std::vector<std::string> lines = {
        request("a.test", "10.0.0.1", 200, 100), "not json", request("b.test", "10.0.0.2", 404, 7),
        request("a.test", "10.0.0.1", 500, 0),   "",         "{\"level\":\"info\"}",
        request("c.test", "10.0.0.3", 301, 1),
    };
    const auto counted = NewStats();
    LineCounter counter(*counted);
    for (const auto& line : lines) counter.Count(line);
    EXPECT_EQ(counted->TotalRequests, 3) << "the last request is held until Flush";
    counter.Flush();
    counter.Flush();  // nothing held any more

    const auto expected = NewStats();
    for (const auto& line : lines) {
        if (const auto entry = ParseLine(line)) expected->Add(*entry);
        else expected->CountSkipped();
    }
    EXPECT_EQ(counted->TotalRequests, 4);
    EXPECT_EQ(counted->TotalRequests, expected->TotalRequests);
    EXPECT_EQ(counted->TotalBytes, expected->TotalBytes);
    EXPECT_EQ(counted->SkippedLines, 3);
    EXPECT_EQ(counted->StatusCodes, expected->StatusCodes);
    EXPECT_EQ(*counted->TopHosts, *expected->TopHosts);
    EXPECT_EQ(*counted->TopIPs, *expected->TopIPs);
    EXPECT_EQ(*counted->TopPaths, *expected->TopPaths);
    EXPECT_EQ(counted->AvgDurationMs, expected->AvgDurationMs);
}

}  // namespace
}  // namespace emberwick::parser
