// The readers of text that comes from the monitored host: /proc/meminfo, /proc/stat and the
// log stream's line splitting. None may crash; the splitter must give exactly the lines of the
// bytes however they are cut into reads, with over-long lines skipped and counted (a small
// line cap chosen by the input brings that path within reach).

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

struct Split {
    std::vector<std::string> lines;
    std::uint64_t skipped = 0;
    bool operator==(const Split&) const = default;
};

Split expectedSplit(std::string_view bytes, std::size_t maxLine) {
    Split out;
    while (!bytes.empty()) {
        const auto lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        while (!line.empty() && line.front() == '\0') line.remove_prefix(1);
        const bool last = lf == std::string_view::npos;
        if (line.size() >= maxLine) {
            ++out.skipped;
        } else if (!last || !line.empty()) {
            if (line.ends_with('\r')) line.remove_suffix(1);
            out.lines.emplace_back(line);
        }
        if (last) break;
        bytes.remove_prefix(lf + 1);
    }
    return out;
}

// The first byte chooses the read sizes, so the same text is tried cut in many ways.
Split splitInReads(std::uint8_t seed, std::string_view bytes, std::size_t maxLine) {
    LineSplitter splitter(maxLine);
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
    return {std::move(lines), splitter.skipped()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    emberwick::sshclient::parseMeminfo(text);
    if (!std::isfinite(emberwick::sshclient::parseCPUStat(text))) std::abort();

    if (size < 2) return 0;
    // Most inputs keep the real cap; a quarter get one of a few dozen bytes.
    const std::size_t maxLine = data[1] % 4 == 0 ? 1 + data[1] / 4 : LineSplitter::kMaxLine;
    const auto stream = text.substr(2);
    if (splitInReads(data[0], stream, maxLine) != expectedSplit(stream, maxLine)) std::abort();
    return 0;
}
