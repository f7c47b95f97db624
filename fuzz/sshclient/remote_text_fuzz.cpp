// The readers of text that comes from the monitored host: /proc/meminfo, /proc/stat and the
// log stream's line splitting. None may crash; the splitter must give exactly the lines of the
// bytes however they are cut into reads.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "emberwick/internal/sshclient/host_load.hpp"
#include "emberwick/internal/sshclient/line_splitter.hpp"

namespace {

using emberwick::sshclient::LineSplitter;

std::vector<std::string> expectedLines(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const auto lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        if (lf == std::string_view::npos) break;
        bytes.remove_prefix(lf + 1);
    }
    return lines;
}

// The first byte chooses the read sizes, so the same text is tried cut in many ways.
std::vector<std::string> splitInReads(std::uint8_t seed, std::string_view bytes) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    std::size_t step = 1 + seed % 17;
    while (!bytes.empty()) {
        const auto chunk = bytes.substr(0, step);
        bytes.remove_prefix(chunk.size());
        splitter.append(chunk);
        while (auto line = splitter.next()) lines.push_back(std::move(*line));
        step = 1 + (step * 7 + seed) % 23;
    }
    splitter.finish();
    while (auto line = splitter.next()) lines.push_back(std::move(*line));
    if (splitter.overLong()) std::abort();  // the input is far below the line limit
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    emberwick::sshclient::parseMeminfo(text);
    if (!std::isfinite(emberwick::sshclient::parseCPUStat(text))) std::abort();

    if (size == 0 || size >= LineSplitter::kMaxLine) return 0;
    const auto stream = text.substr(1);
    if (splitInReads(data[0], stream) != expectedLines(stream)) std::abort();
    return 0;
}
