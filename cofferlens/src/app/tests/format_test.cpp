#include <gtest/gtest.h>

#include "cofferlens/src/app/format.hpp"

namespace cofferlens::app {
namespace {

TEST(FormatTime, KeepsDateAndSecondsAndDropsTheRest) {
    const std::pair<std::string, std::string> cases[] = {
        {"2024-05-01T12:34:56.123456789+02:00", "2024-05-01 12:34:56"},
        {"2024-05-01T12:34:56Z", "2024-05-01 12:34:56"},
        {"2024-05-01T12:34:56", "2024-05-01 12:34:56"},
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
