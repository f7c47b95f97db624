/*
 * Runs format_time and size_text over tables of input and expected text. What format_time answers
 * can depend on the process-wide TZ, so each zoned case sets TZ for its own call and has the C
 * library read it again afterwards. Texts without a usable offset need no zone, as the expected
 * result is the date and time as written.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "cofferlens/src/app/format.hpp"
#include "tests/support/scoped_env.hpp"

namespace cofferlens::app {
namespace {

// The instant restic wrote, in the zone TZ names (POSIX rules, so no zone files are needed).
TEST(FormatTime, ShowsTheInstantInTheLocalTimeZone) {
    struct Case {
        const char* tz;
        const char* time;
        bool seconds;
        const char* shown;
    };
    // POSIX zone texts count westwards, so IST-5:30 lies east of UTC: 12:34:56+02:00 is 10:34:56
    // UTC and shows as 16:04:56. The fraction is cut off, not rounded.
    const Case cases[] = {
        {"UTC0", "2024-05-01T12:34:56.123456789+02:00", true, "2024-05-01 10:34:56"},
        {"UTC0", "2024-05-01T12:34:56Z", false, "2024-05-01 12:34"},
        {"IST-5:30", "2024-05-01T12:34:56.5+02:00", true, "2024-05-01 16:04:56"},
        // Daylight saving time in May, standard time in January, across midnight.
        {"EST5EDT,M3.2.0,M11.1.0", "2024-05-01T12:34:56+02:00", true, "2024-05-01 06:34:56"},
        {"EST5EDT,M3.2.0,M11.1.0", "2024-01-01T00:30:00Z", true, "2023-12-31 19:30:00"},
        {"EST5EDT,M3.2.0,M11.1.0", "2024-01-01T00:30:00-05:00", false, "2024-01-01 00:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + c.time);
        {
            fixtures::ScopedEnv zone{{{"TZ", c.tz}}};
            tzset();
            EXPECT_EQ(format_time(c.time, c.seconds), c.shown);
        }
        // Runs after zone has left its scope; without it the C library would keep this case's zone
        // for later tests.
        tzset();
    }
}

TEST(FormatTime, TextsWithoutAnOffsetKeepDateAndTimeAsWritten) {
    const std::pair<std::string, std::string> cases[] = {
        {"2024-05-01T12:34:56", "2024-05-01 12:34:56"},
        {"2024-05-01T12:34:56.5+2", "2024-05-01 12:34:56"},
        {"2024-05-01T12:34:5", "2024-05-01T12:34:5"},  // 18 bytes: unchanged
        {"", ""},
        // A multi-byte character across byte 10 or byte 19 is not restic's format.
        {"2024-05-0\xc3\xa9"
         "12:34:56",
         "2024-05-0\xc3\xa9"
         "12:34:56"},
        {"2024-05-01T12:34:5\xc3\xa9+02", "2024-05-01T12:34:5\xc3\xa9+02"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(format_time(in), want) << in;
}

// The unit comes from the exact byte count: 1048575 is one byte short of a MiB, so it stays in KiB
// and rounds up to 1024.0.
TEST(SizeText, PicksTheUnitBeforeRounding) {
    const std::pair<std::uint64_t, std::string> cases[] = {
        {0, "0 B"},
        {512, "512 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {1048575, "1024.0 KiB"},
        {1048576, "1.0 MiB"},
        {1073741824ULL * 3 / 2, "1.5 GiB"},
        {1ULL << 50, "1.0 PiB"},
        {~0ULL, "16384.0 PiB"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(size_text(in), want) << in;
}

}  // namespace
}  // namespace cofferlens::app
