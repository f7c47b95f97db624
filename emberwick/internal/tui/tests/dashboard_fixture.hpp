#pragma once
// A dashboard model on a hand-driven clock, and helpers to look into rendered text.

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emberwick/internal/tui/model.hpp"
#include "emberwick/internal/tui/update.hpp"
#include "termkit/elm/styled_text.hpp"

namespace emberwick::tui::testing {

// Times in these tests are printed in UTC so that labels are fixed.
inline void useUtc() {
    setenv("TZ", "UTC", 1);
    tzset();
}

struct ManualClock {
    std::shared_ptr<std::chrono::system_clock::time_point> at = std::make_shared<std::chrono::system_clock::time_point>(
        std::chrono::sys_days{std::chrono::year{2025} / 3 / 4} + std::chrono::hours(12));
    Clock clock() const {
        return [at = at] { return *at; };
    }
    void advance(std::chrono::system_clock::duration d) const { *at += d; }
};

inline model makeModel(const ManualClock& clock, int width = 0, int height = 0) {
    model m = initialModel(nullptr, "example.com", "/var/log/caddy/access.log", clock.clock());
    m.width = width;
    m.height = height;
    return m;
}

// Plain text lines of a rendered block.
inline std::vector<std::string> plainLines(const termkit::elm::StyledText& text) {
    std::vector<std::string> lines;
    for (const auto& line : text.lines()) {
        std::string s;
        for (const auto& span : line) s += span.text;
        lines.push_back(s);
    }
    return lines;
}

inline bool contains(const termkit::elm::StyledText& text, std::string_view needle) {
    return text.plain().find(needle) != std::string::npos;
}

// The style of the first span whose text is exactly `text`.
inline std::optional<termkit::elm::SpanStyle> styleOf(const termkit::elm::StyledText& block, std::string_view text) {
    for (const auto& line : block.lines())
        for (const auto& span : line)
            if (span.text == text) return span.style;
    return std::nullopt;
}

inline std::optional<std::uint8_t> fgOf(const termkit::elm::StyledText& block, std::string_view text) {
    auto style = styleOf(block, text);
    return style ? style->fg : std::nullopt;
}

// The style of the cell at `column` of line `row` (columns counted in display width).
inline std::optional<termkit::elm::SpanStyle> styleAt(const termkit::elm::StyledText& block, int row, int column) {
    int x = 0;
    for (const auto& span : block.lines().at(static_cast<std::size_t>(row))) {
        if (column < x + span.width) return span.style;
        x += span.width;
    }
    return std::nullopt;
}

// The first line that contains `needle`.
inline std::string lineWith(const termkit::elm::StyledText& text, std::string_view needle) {
    for (const auto& line : plainLines(text))
        if (line.find(needle) != std::string::npos) return line;
    return {};
}

inline int countOf(std::string_view haystack, std::string_view needle) {
    int n = 0;
    for (auto pos = haystack.find(needle); pos != std::string_view::npos;
         pos = haystack.find(needle, pos + needle.size()))
        ++n;
    return n;
}

}  // namespace emberwick::tui::testing
