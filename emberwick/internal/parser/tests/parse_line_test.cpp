#include <gtest/gtest.h>

#include "emberwick/internal/parser/log_entry.hpp"

namespace emberwick::parser {
namespace {

TEST(ParseLine, DecodesEveryFieldOfARequestLine) {
    const auto entry = ParseLine(
        R"({"level":"info","ts":1700000000.25,"logger":"http.log.access","msg":"handled request",)"
        R"("request":{"remote_ip":"203.0.113.7","remote_port":"5555","proto":"HTTP/1.1","method":"GET",)"
        R"("host":"alpha.test","uri":"/a?b=1","headers":{"Accept":["*/*"]}},)"
        R"("duration":0.0125,"size":1234,"status":200,"resp_headers":{"Server":["Caddy"]}})");
    ASSERT_TRUE(entry.has_value());
    EXPECT_DOUBLE_EQ(entry->Timestamp, 1700000000.25);
    EXPECT_EQ(entry->Level, "info");
    EXPECT_EQ(entry->Logger, "http.log.access");
    EXPECT_EQ(entry->Request.Method, "GET");
    EXPECT_EQ(entry->Request.URI, "/a?b=1");
    EXPECT_EQ(entry->Request.Host, "alpha.test");
    EXPECT_EQ(entry->Request.Proto, "HTTP/1.1");
    EXPECT_EQ(entry->Request.RemoteIP, "203.0.113.7");
    EXPECT_DOUBLE_EQ(entry->Duration, 0.0125);
    EXPECT_EQ(entry->Size, 1234);
    EXPECT_EQ(entry->Status, 200);
}

}  // namespace
}  // namespace emberwick::parser
