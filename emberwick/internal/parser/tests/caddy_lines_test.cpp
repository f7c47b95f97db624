// Lines written by a real Caddy, decoded field by field.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "emberwick/internal/parser/parse_line.hpp"
#include "emberwick/internal/parser/stats.hpp"
#include "tests/support/caddy_server.hpp"

namespace emberwick::parser {
namespace {

// Serves both as what to send and as what the log line must say. An empty method sends the request
// through curl and expects GET in the log; a non-empty one goes through rawRequest.
struct Request {
    std::string host;
    std::string uri;  // as sent, which is also what Caddy logs
    std::int64_t status;
    std::int64_t size;
    // Passed on only with curl requests; rawRequest doesn't send it.
    std::string header = "";
    // Sent over a plain socket instead of curl, which would percent-encode raw UTF-8.
    std::string method = "";
    std::string proto = "HTTP/1.1";
};

// Sends one raw request and reads the reply up to the server's close; returns the status.
int rawRequest(int port, const Request& request) {
    // Failure to open or connect the socket, an incomplete send or a reply too short for a status
    // all end in -1, which no expected status equals. A status line needs 12 characters: nine for
    // "HTTP/1.x " and three digits from index 9.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // "Connection: close" makes the server end the connection after its reply. Without it an
        // HTTP/1.1 connection may stay open, and the loop below would wait for more data.
        const std::string text = request.method + " " + request.uri + " " + request.proto +
                                 "\r\nHost: " + request.host + "\r\nConnection: close\r\n\r\n";
        // MSG_NOSIGNAL turns a send to a closed connection into an error return; otherwise SIGPIPE
        // would end the whole test program.
        if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size())) {
            char buffer[4096];
            // One recv may return just a piece of the reply. It gives 0 at the server's close and
            // a negative value on an error, and both end the loop.
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    // "HTTP/1.x NNN ..."
    return reply.size() >= 12 ? std::stoi(reply.substr(9, 3)) : -1;
}

// Uses the wall clock, as the results are compared with the times that the server writes into its
// log.
double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST(CaddyLines, EveryFieldOfRealLinesIsDecoded) {
    const std::string long_query(100 * 1024, 'q');
    // The order matters: requests go out one after another, and log line i is later checked
    // against entry i. The URIs cover quotes, a backslash, percent escapes, raw UTF-8 of two to
    // four bytes and a query of 100 KiB.
    const std::vector<Request> requests = {
        {"alpha.test", "/", 200, 5, R"(X-Note: {"json":"inside", "quote":"\""})"},
        {"beta.test", "/old", 301, 0},
        {"gamma.test", "/missing", 404, 7},
        {"alpha.test", "/boom", 500, 4},
        {"alpha.test", "/static.txt", 200, 1000, "Cookie: a=b; c=\"d\""},
        {"beta.test", "/a%20b%2Fc?q=%E2%9C%93&x=%22", 404, 0},
        {"beta.test", R"(/say"hi"?it's=\x)", 404, 0},
        {"gamma.test", "/caf\xC3\xA9/\xE2\x9C\x93/\xF0\x9F\x98\x80", 404, 0, "", "GET"},
        {"beta.test", "/missing?m=post", 404, 7, "", "POST", "HTTP/1.0"},
        {"alpha.test", "/static.txt?" + long_query, 200, 1000},
    };

    const double started = nowSeconds();
    fixtures::CaddyServer caddy;
    for (const Request& request : requests) {
        const int status = request.method.empty() ? caddy.get(request.host, request.uri, request.header)
                                                  : rawRequest(caddy.port(), request);
        // Stops at the first unexpected status, since the checks below take the table as what was
        // really served.
        ASSERT_EQ(status, request.status) << request.uri;
    }
    // A received reply doesn't prove that its log line has been written, so the test waits for all
    // lines before reading them.
    ASSERT_TRUE(caddy.wait_for_lines(requests.size()));
    const double finished = nowSeconds();

    const std::vector<std::string> lines = caddy.lines();
    // Guards the indexing of requests by line number below.
    ASSERT_EQ(lines.size(), requests.size());
    const auto stats = NewStats();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Request& want = requests[i];
        // Cut short because one URI is over 100 KiB long.
        SCOPED_TRACE(want.uri.substr(0, 80));
        const auto entry = ParseLine(lines[i]);
        ASSERT_TRUE(entry.has_value()) << lines[i].substr(0, 300);
        EXPECT_GE(entry->Timestamp, started - 1);
        EXPECT_LE(entry->Timestamp, finished + 1);
        // The cast to an integer drops the fraction, so a time that had lost its fraction would
        // equal its own cast.
        EXPECT_NE(entry->Timestamp, static_cast<double>(static_cast<std::int64_t>(entry->Timestamp)))
            << "ts keeps its fraction";
        // Caddy logs 4xx and 5xx requests at the error level.
        EXPECT_EQ(entry->Level, want.status >= 400 ? "error" : "info");
        // rfind with position 0 can match only at the start, which makes this a prefix test that
        // allows any suffix.
        EXPECT_EQ(entry->Logger.rfind("http.log.access", 0), 0u) << entry->Logger;
        EXPECT_EQ(entry->Request.Method, want.method.empty() ? "GET" : want.method);
        EXPECT_EQ(entry->Request.URI, want.uri);
        EXPECT_EQ(entry->Request.Host, want.host);
        EXPECT_EQ(entry->Request.Proto, want.proto);
        EXPECT_EQ(entry->Request.RemoteIP, "127.0.0.1");
        EXPECT_GT(entry->Duration, 0);
        // Also catches a mixed-up unit: one millisecond left in nanoseconds would read as 1000000.
        EXPECT_LT(entry->Duration, 5);
        EXPECT_EQ(entry->Size, want.size);
        EXPECT_EQ(entry->Status, want.status);
        stats->Add(*entry);
    }

    // These totals follow from the table: three of the ten requests got 200 and five got 404, and
    // the four with an empty body add nothing to the bytes. NewStats without a limit keeps every
    // key, so the maps can be compared exactly.
    EXPECT_EQ(stats->TotalRequests, 10);
    EXPECT_EQ(stats->TotalBytes, 5 + 7 + 4 + 1000 + 7 + 1000);
    EXPECT_EQ(stats->StatusCodes, (std::map<std::int64_t, std::int64_t>{{200, 3}, {301, 1}, {404, 5}, {500, 1}}));
    EXPECT_EQ(*stats->TopHosts, (CountMap{{"alpha.test", 4}, {"beta.test", 4}, {"gamma.test", 2}}));
    EXPECT_EQ(*stats->TopIPs, (CountMap{{"127.0.0.1", 10}}));
    EXPECT_GT(stats->AvgDurationMs, 0);
}

// Every time format meets at least one duration format, and each duration format two times.
TEST(CaddyLines, EveryTimeAndDurationFormatOfCaddyIsRead) {
    struct Case {
        const char* timeFormat;
        const char* durationFormat;
    };
    for (const auto& c :
         {Case{"unix_seconds_float", "string"}, Case{"unix_milli_float", "nanos"}, Case{"unix_nano", "seconds"},
          Case{"iso8601", "string"}, Case{"rfc3339", "nanos"}, Case{"rfc3339_nano", "seconds"}}) {
        SCOPED_TRACE(std::string(c.timeFormat) + ", " + c.durationFormat);
        const double started = nowSeconds();
        // The formats are set when the server is made, so each pair gets a server of its own.
        fixtures::CaddyServer caddy({.time_format = c.timeFormat, .duration_format = c.durationFormat});
        ASSERT_EQ(caddy.get("alpha.test", "/"), 200);
        ASSERT_EQ(caddy.get("beta.test", "/static.txt"), 200);
        ASSERT_TRUE(caddy.wait_for_lines(2));
        const double finished = nowSeconds();
        for (const std::string& line : caddy.lines()) {
            const auto entry = ParseLine(line);
            ASSERT_TRUE(entry.has_value()) << line.substr(0, 300);
            // rfc3339 keeps whole seconds only.
            EXPECT_GE(entry->Timestamp, std::floor(started) - 1);
            // Needs no rounding, because dropping the fraction can only move a time earlier.
            EXPECT_LE(entry->Timestamp, finished + 1);
            EXPECT_GT(entry->Duration, 0);
            EXPECT_LT(entry->Duration, 5);
        }
    }
}

TEST(CaddyLines, ATruncatedOrDoubledRealLineIsRejected) {
    fixtures::CaddyServer caddy;
    ASSERT_EQ(caddy.get("alpha.test", "/"), 200);
    ASSERT_TRUE(caddy.wait_for_lines(1));
    const std::string line = caddy.lines().at(0);
    // Shows that the untouched line is readable, so the refusals below come from the damage alone.
    ASSERT_TRUE(ParseLine(line).has_value()) << line;
    for (std::size_t cut : {line.size() - 1, line.size() / 2, std::size_t{1}})
        EXPECT_FALSE(ParseLine(line.substr(0, cut)).has_value()) << cut;
    // Two objects on one line are refused as a whole; the first isn't taken on its own. White
    // space around a single object, including a carriage return, does no harm.
    EXPECT_FALSE(ParseLine(line + line).has_value());
    EXPECT_TRUE(ParseLine(" " + line + "\r\n").has_value());
}

}  // namespace
}  // namespace emberwick::parser
