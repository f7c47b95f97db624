/*
 * Runs unix_seconds over a table of texts, where nullopt marks one that must be rejected as a
 * whole. Accepted forms vary in fraction and offset.
 */
#include "cofferlens/src/restic/timestamp.hpp"

#include <gtest/gtest.h>

namespace cofferlens::restic {
namespace {

TEST(Timestamp, ResticTimesAreInstantsInUtc) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::int64_t> expected;
    };
    // Three rows name the same instant, 12:34:56 UTC on 1 May. For the western one, 23:04:56 on 30
    // April plus 13:30 is 36:34:56, which is 12:34:56 on the next day.
    const Case cases[] = {
        {"epoch", "1970-01-01T00:00:00Z", 0},
        {"nanoseconds dropped", "2024-05-01T12:34:56.987654321Z", 1714566896},
        {"east of UTC", "2024-05-01T14:34:56.5+02:00", 1714566896},
        {"west of UTC crosses the day", "2024-04-30T23:04:56-13:30", 1714566896},
        {"leap day", "2024-02-29T00:00:00Z", 1709164800},
        {"before the epoch", "1969-12-31T23:59:59Z", -1},
        {"no zone", "2024-05-01T12:34:56", std::nullopt},
        {"not a date", "2024-02-30T00:00:00Z", std::nullopt},
        {"hour 24", "2024-05-01T24:00:00Z", std::nullopt},
        {"empty fraction", "2024-05-01T12:34:56.Z", std::nullopt},
        {"trailing text", "2024-05-01T12:34:56Zx", std::nullopt},
        {"short offset", "2024-05-01T12:34:56+02", std::nullopt},
        {"letters", "20x4-05-01T12:34:56Z", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(unix_seconds(c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace cofferlens::restic
