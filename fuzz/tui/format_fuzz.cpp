// The dashboard's formatting of figures and outside text. Numbers come from counters that a
// hostile log can drive anywhere in their range; texts are log fields. None may crash, and
// each keeps its promise: separators that read back as the number, a size with its unit,
// padding to the asked width, a line of outside text kept on one line.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "emberwick/internal/tui/format.hpp"
#include "emberwick/internal/tui/styles.hpp"
#include "emberwick/internal/tui/view_text.hpp"
#include "termkit/core/text.hpp"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

std::int64_t takeInt(const std::uint8_t*& data, std::size_t& size) {
    std::int64_t n = 0;
    const std::size_t take = std::min(size, sizeof n);
    std::memcpy(&n, data, take);
    data += take;
    size -= take;
    return n;
}

void checkComma(std::int64_t n) {
    std::string digits;
    for (const char c : emberwick::tui::formatComma(n)) {
        if (c != ',') digits += c;
    }
    require(digits == std::to_string(n));
}

void checkBytes(std::int64_t n) {
    const std::string text = emberwick::tui::formatBytes(n);
    require(!text.empty() && text.back() == 'B');
}

void checkDurations(std::int64_t n) {
    double seconds = 0;
    std::memcpy(&seconds, &n, sizeof seconds);
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) return;
    const std::chrono::duration<double> d(seconds);
    require(!emberwick::tui::formatDuration(d).empty());
    require(!emberwick::tui::formatMinutes(d).empty());
}

void checkText(std::string_view text, int width) {
    const std::string padded = emberwick::tui::padRight(text, width);
    require(termkit::core::display_width(padded) >= width);
    const auto line = emberwick::tui::styledLine(emberwick::tui::styles().errorStyle, text);
    require(line.plain().find('\n') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::int64_t n = takeInt(data, size);
    checkComma(n);
    checkBytes(n);
    checkDurations(n);
    const int width = size > 0 ? data[0] % 120 : 0;
    checkText(std::string_view(reinterpret_cast<const char*>(data), size), width);
    return 0;
}
