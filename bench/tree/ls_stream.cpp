/*
 * Generates a listing as text and turns such text back into records, so that benchmarks can time
 * the decoding apart from the generation. The generator walks the leaf directories with a
 * four-digit counter, writes a directory when the walk first enters it, then the leaf's files, and
 * starts another numbered root when one is used up. The decoder cuts the text at newlines and
 * feeds the pieces in order to a single parser.
 */
#include "bench/tree/ls_stream.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "cofferlens/src/restic/json.hpp"

namespace cofferlens::bench {
namespace {

constexpr const char* stamp = "2023-11-14T09:21:37.123456789Z";

// Only files get a size, spread by the line number n: n = 200 gives 1000 + 1583800 % 900000 =
// 684800. Names and paths go in unescaped, so they must hold no quotes or backslashes.
void node_line(std::string& out, const std::string& path, std::string_view name, bool dir, std::size_t n) {
    fmt::format_to(std::back_inserter(out),
                   R"({{"name":"{}","type":"{}","path":"{}","uid":1000,"gid":1000,{}"mode":{},"permissions":"{}",)"
                   R"("mtime":"{}","atime":"{}","ctime":"{}","struct_type":"node"}})"
                   "\n",
                   name, dir ? "dir" : "file", path, dir ? "" : fmt::format(R"("size":{},)", 1000 + n * 7919 % 900000),
                   dir ? 2147484141u : 420u, dir ? "drwxr-xr-x" : "-rw-r--r--", stamp, stamp, stamp);
}

}  // namespace

std::string ls_stream(std::size_t lines, std::size_t fan_out, std::size_t files_per_dir) {
    std::string out;
    out.reserve(lines * 300);
    out += R"({"time":"2023-11-14T09:30:00.5+01:00","tree":"5f1c","paths":["/srv/data"],"hostname":"backup01",)"
           R"("username":"root","id":"9e2ab7c4d1","short_id":"9e2ab7c4","struct_type":"snapshot"})"
           "\n";
    // The snapshot line counts towards the total and is written even when lines is 0.
    std::size_t written = 1;
    // Zero-padded numbers keep the names in byte order, as restic lists them.
    const std::size_t digits = std::max<std::size_t>(4, fmt::formatted_size("{}", files_per_dir));
    // Refuses to write once the total is reached, so the loops below can run on and the stream
    // still ends at the exact line, even in the middle of a directory.
    const auto emit = [&](const std::string& path, std::string_view name, bool dir) {
        if (written >= lines) return false;
        node_line(out, path, name, dir, written);
        ++written;
        return true;
    };
    const char* levels[] = {"src", "lib", "img", "set"};
    // Repeat the whole shape under numbered roots until enough lines are written.
    for (std::size_t root = 0; written < lines; ++root) {
        const std::string base = fmt::format("/vol{:02}", root);
        emit(base, base.substr(1), true);
        std::size_t index[4] = {};
        while (written < lines && index[0] < fan_out) {
            std::string path = base;
            for (int level = 0; level < 4; ++level) {
                const std::string name = fmt::format("{}-{}", levels[level], index[level]);
                path += "/" + name;
                // A directory is new only while all deeper digits are 0. At {0,0,1,0} the first
                // two levels were written earlier, and the third and fourth are written now.
                const bool first_visit =
                    std::all_of(index + level + 1, index + 4, [](std::size_t i) { return i == 0; });
                if (first_visit) emit(path, name, true);
            }
            for (std::size_t f = 0; f < files_per_dir; ++f) {
                const std::string name = fmt::format("IMG_{:0{}}.jpg", f, digits);
                emit(path + "/" + name, name, false);
            }
            // Counts up from the deepest level and carries: with a fan_out of 10, {0,0,9,9}
            // becomes {0,1,0,0}. Level 0 is never reset, which is what ends the enclosing loop.
            for (int level = 3; level >= 0; --level) {
                if (++index[level] < fan_out || level == 0) break;
                index[level] = 0;
            }
        }
    }
    return out;
}

std::vector<restic::LsLine> decode_stream(const std::string& stream) {
    restic::LsLineParser parser;
    std::vector<restic::LsLine> lines;
    for (std::size_t pos = 0; pos < stream.size();) {
        const auto nl = stream.find('\n', pos);
        // A last line without a newline is decoded too.
        const auto end = nl == std::string::npos ? stream.size() : nl;
        auto rec = parser.parse(std::string_view(stream).substr(pos, end - pos));
        if (!rec) {
            fmt::print(stderr, "decode failed: {}\n", rec.error().one_line());
            std::exit(1);
        }
        lines.push_back(std::move(*rec));
        pos = end + 1;
    }
    return lines;
}

}  // namespace cofferlens::bench
