// restic's output split into lines as it arrives in chunks of any size: the lines must be the
// same as when the whole output is split at once.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cofferlens/src/restic/line_splitter.hpp"

namespace {

// The lines of the whole text at once: split at '\n', one '\r' before it dropped, and an
// unterminated rest taken as it is.
std::vector<std::string> reference_lines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, nl - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.emplace_back(line);
        start = nl + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte chooses the chunk sizes; the rest is the stream.
    const unsigned seed = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    cofferlens::restic::LineSplitter splitter;
    std::vector<std::string> lines;
    std::size_t pos = 0;
    unsigned step = seed;
    while (pos < text.size()) {
        const std::size_t chunk = 1 + step % 17;
        step = step * 1103515245u + 12345u;
        splitter.buffer().append(text.substr(pos, chunk));
        pos += std::min(chunk, text.size() - pos);
        while (const auto line = splitter.next(false)) lines.emplace_back(*line);
    }
    while (const auto line = splitter.next(true)) lines.emplace_back(*line);
    if (lines != reference_lines(text)) std::abort();
    // Everything was handed out: the end is reported once, and nothing is left over.
    if (splitter.next(true) || !splitter.buffer().empty()) std::abort();
    return 0;
}
