// Caddy's time and duration encodings, read on their own and inside a whole line.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "emberwick/internal/parser/caddy_encodings.hpp"
#include "emberwick/internal/parser/parse_line.hpp"

namespace emberwick::parser {
namespace {

// A double of this size has steps of about 2.4e-7, which is why times below are compared within
// 1e-6 and not exactly.
constexpr double kSecond = 1797799744;  // 2026-12-20T20:49:04Z

TEST(CaddyEncodings, NumericTimesInSecondsMillisecondsOrNanoseconds) {
    struct Case {
        const char* name;
        double value, seconds;
    };
    for (const auto& c : {
             Case{"seconds", kSecond + 0.25, kSecond + 0.25},
             Case{"milliseconds", (kSecond + 0.25) * 1e3, kSecond + 0.25},
             Case{"nanoseconds", (kSecond + 0.25) * 1e9, kSecond + 0.25},
             Case{"seconds of 1970", 86400, 86400},
             Case{"seconds of the year 5000", 95617584000, 95617584000},
             Case{"milliseconds of 1974", 1.3e11, 1.3e8},
             Case{"nanoseconds of 1974", 1.3e17, 1.3e8},
             Case{"zero", 0, 0},
         }) {
        // The tolerance is relative, about 1798 seconds for kSecond and exactly 0 for the zero
        // case. It tells a wrong unit, which is off by a factor of 1000 or more, from a right one.
        EXPECT_NEAR(unixSecondsFromNumber(c.value), c.seconds, 1e-6 * c.seconds) << c.name;
    }
}

// `decode` gives `expected` (within `tolerance`) for `text`, or nothing when nothing is expected.
void expectDecoded(std::optional<double> (*decode)(std::string_view), const std::string& text,
                   std::optional<double> expected, double tolerance) {
    const auto decoded = decode(text);
    // An ASSERT in a helper leaves only the helper, so the caller's loop goes on with its next
    // case. It also ensures that expected holds a value whenever decoded does, which the
    // comparison below relies on.
    ASSERT_EQ(decoded.has_value(), expected.has_value()) << text;
    if (decoded) {
        EXPECT_NEAR(*decoded, *expected, tolerance) << text;
    }
}

// Zone offsets are subtracted to reach UTC: 21:49:04.5+0100 and 15:19:04-05:30 both fall in the
// minute of kSecond. The refused texts each break one rule: a day or month the calendar lacks (29
// February exists in 2024 but not in 2023), hour 24, a missing or incomplete zone, a dot without
// digits, or trailing text.
TEST(CaddyEncodings, TextTimesOfIso8601AndRfc3339) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    for (const auto& c : {
             Case{"2026-12-20T20:49:04Z", kSecond},                      // rfc3339
             Case{"2026-12-20T20:49:04.566Z", kSecond + 0.566},          // iso8601
             Case{"2026-12-20T20:49:04.7457126Z", kSecond + 0.7457126},  // rfc3339_nano
             Case{"2026-12-20T21:49:04.5+0100", kSecond + 0.5},          // iso8601 away from UTC
             Case{"2026-12-20T15:19:04-05:30", kSecond},
             Case{"1970-01-01T00:00:00Z", 0.0},
             Case{"2024-02-29T00:00:00Z", 1709164800.0},
             Case{"2023-02-29T00:00:00Z", std::nullopt},
             Case{"2026-13-01T00:00:00Z", std::nullopt},
             Case{"2026-12-20T24:00:00Z", std::nullopt},
             Case{"2026-12-20T20:49:04", std::nullopt},  // no zone
             Case{"2026-12-20 20:49:04Z", std::nullopt},
             Case{"2026-12-20T20:49:04.Z", std::nullopt},
             Case{"2026-12-20T20:49:04Zjunk", std::nullopt},
             Case{"2026-12-20T20:49:04+01", std::nullopt},
             Case{"1797799744", std::nullopt},
             Case{"", std::nullopt},
         }) {
        expectDecoded(unixSecondsFromText, c.text, c.seconds, 1e-6);
    }
}

TEST(CaddyEncodings, GoDurationStrings) {
    struct Case {
        // An owning string, because one case is put together at run time: 400 nines lie beyond the
        // largest double, about 1.8e308, and must give nothing.
        std::string text;
        std::optional<double> seconds;
    };
    for (const auto& c : {
             Case{"1.5ms", 0.0015},
             Case{"19.649\xC2\xB5s", 19.649e-6},  // µ, the micro sign Go writes
             Case{"3\xCE\xBCs", 3e-6},            // μ, the Greek letter Go also reads
             Case{"250us", 250e-6},
             Case{"800ns", 800e-9},
             Case{"2m3.25s", 123.25},
             Case{"1h0m0s", 3600.0},
             Case{".5s", 0.5},
             Case{"0s", 0.0},
             Case{"0", 0.0},
             Case{"-1.5s", -1.5},
             Case{"1", std::nullopt},  // a unit is needed except for 0
             Case{"0.1", std::nullopt},
             Case{"ms", std::nullopt},
             Case{"1.5", std::nullopt},
             Case{"1.5 ms", std::nullopt},
             Case{"1d", std::nullopt},
             Case{".s", std::nullopt},
             Case{"", std::nullopt},
             Case{"-", std::nullopt},
             Case{std::string(400, '9') + "s", std::nullopt},  // no infinity
         }) {
        // Much tighter than for times, since the smallest non-zero value here is 800e-9 and a
        // tolerance of 1e-6 would accept 0 for it.
        expectDecoded(secondsFromGoDuration, c.text, c.seconds, 1e-12);
    }
}

// One request line with "ts", "duration" and the request object's address keys as given.
std::string lineWith(const std::string& ts, const std::string& duration, const std::string& addresses) {
    // The arguments go in as raw JSON, so callers bring their own quotes: 0.0015 becomes a number
    // and "1.5ms" in quotes a string. A comma follows the addresses, so they must be at least one
    // member and must not end in a comma.
    return R"({"level":"info","ts":)" + ts + R"(,"logger":"http.log.access.log0","msg":"handled request",)" +
           R"("request":{)" + addresses + R"(,"proto":"HTTP/1.1","method":"GET","host":"a.test","uri":"/"},)" +
           R"("duration":)" + duration + R"(,"size":5,"status":200})";
}

TEST(ParseLine, ReadsEveryTimeAndDurationFormatOfCaddy) {
    struct Case {
        const char* name;
        std::string ts, duration;
        double seconds, durationSeconds;
    };
    for (const auto& c : {
             Case{"unix_seconds_float, seconds", "1797799744.25", "0.0015", kSecond + 0.25, 0.0015},
             Case{"unix_milli_float, nanos", "1797799744250.5", "1500000", kSecond + 0.2505, 0.0015},
             Case{"unix_nano, string", "1797799744250000000", R"("1.5ms")", kSecond + 0.25, 0.0015},
             Case{"iso8601, string", R"("2026-12-20T20:49:04.250Z")", R"("19.649µs")", kSecond + 0.25, 19.649e-6},
             Case{"rfc3339, seconds", R"("2026-12-20T20:49:04Z")", "0.000017726", kSecond, 0.000017726},
             Case{"rfc3339_nano, nanos", R"("2026-12-20T20:49:04.2500001Z")", "25228", kSecond + 0.2500001, 25228e-9},
         }) {
        const auto entry = ParseLine(lineWith(c.ts, c.duration, R"("remote_ip":"192.0.2.1")"));
        // Stops the test before the dereferences below, which are undefined on an empty optional.
        ASSERT_TRUE(entry.has_value()) << c.name;
        EXPECT_NEAR(entry->Timestamp, c.seconds, 1e-6) << c.name;
        EXPECT_NEAR(entry->Duration, c.durationSeconds, 1e-12) << c.name;
    }
    // A text that is no time or duration of these formats makes the line unreadable.
    EXPECT_FALSE(ParseLine(lineWith(R"("yesterday")", "0.1", R"("remote_ip":"192.0.2.1")")));
    EXPECT_FALSE(ParseLine(lineWith("1797799744", R"("fast")", R"("remote_ip":"192.0.2.1")")));
    // A literal of the wrong type refuses the whole line; it isn't taken as a missing duration.
    EXPECT_FALSE(ParseLine(lineWith("1797799744", "true", R"("remote_ip":"192.0.2.1")")));
}

// client_ip wins over remote_ip whichever comes first in the object, so the choice can't be made
// until both could have been seen. An empty or null client_ip counts as not logged and leaves
// remote_ip in place.
TEST(ParseLine, TheClientAddressIsClientIpWhenLogged) {
    struct Case {
        const char* addresses;
        const char* client;
    };
    for (const auto& c : {
             Case{R"("remote_ip":"10.0.0.1","remote_port":"5555","client_ip":"203.0.113.9")", "203.0.113.9"},
             Case{R"("client_ip":"203.0.113.9","remote_ip":"10.0.0.1")", "203.0.113.9"},
             Case{R"("remote_ip":"10.0.0.1","client_ip":"")", "10.0.0.1"},
             Case{R"("remote_ip":"10.0.0.1","client_ip":null)", "10.0.0.1"},
             Case{R"("remote_ip":"10.0.0.1")", "10.0.0.1"},
         }) {
        const auto entry = ParseLine(lineWith("1797799744", "0.1", c.addresses));
        ASSERT_TRUE(entry.has_value()) << c.addresses;
        EXPECT_EQ(entry->Request.RemoteIP, c.client) << c.addresses;
    }
    // Only null and the empty string fall back to remote_ip. A number is a wrong type and makes
    // the line unreadable.
    EXPECT_FALSE(ParseLine(lineWith("1797799744", "0.1", R"("remote_ip":"10.0.0.1","client_ip":7)")));
}

}  // namespace
}  // namespace emberwick::parser
