// cofferlens-tree-build: builds the file tree of a synthetic `restic ls --json` stream and
// reports the time of decoding and building and the heap the tree keeps per node.
//
//   cofferlens-tree-build [LINES] [FILES_PER_DIR]
//
// Decoding and building are timed separately, in memory (the stream is generated first), and
// once more through the runner itself with a stand-in `restic` that prints the stream from a
// file, so the pipe, line splitting and UTF-8 checks are included.

#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/heap_counter.hpp"
#include "bench/tree/ls_stream.hpp"
#include "cofferlens/src/app/tree_cache.hpp"
#include "cofferlens/src/restic/runner.hpp"
#include "cofferlens/src/tree/builder.hpp"
#include "cofferlens/src/tree/tree.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace cofferlens;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// tree_bytes is the growth of the live heap measured around the build, not a sum over the nodes,
// so it also holds whatever else the tree keeps allocated.
void report_tree(const tree::Tree& tree, std::int64_t tree_bytes) {
    std::size_t name_text = 0, path_text = 0;
    for (const auto& node : tree.nodes) {
        name_text += node.name.size();
        path_text += node.path.size();
    }
    const double nodes = static_cast<double>(tree.nodes.size());
    fmt::print("nodes: {}\n", tree.nodes.size());
    fmt::print("tree heap: {:.1f} MB, {:.1f} bytes per node\n", static_cast<double>(tree_bytes) / 1e6,
               static_cast<double>(tree_bytes) / nodes);
    fmt::print("  name text {:.1f}, path text (names included) {:.1f}, text arena {:.1f} bytes per node\n",
               static_cast<double>(name_text) / nodes, static_cast<double>(path_text) / nodes,
               static_cast<double>(tree.text.bytes_reserved()) / nodes);
    // What remains is the cost of structure: the nodes themselves, their links and any spare
    // capacity.
    fmt::print("  beyond the name text: {:.1f} bytes per node\n",
               (static_cast<double>(tree_bytes) - static_cast<double>(name_text)) / nodes);
    fmt::print("  sizeof(Node) {} bytes\n", sizeof(tree::Node));
    // What the browser's tree cache charges this tree against its budget.
    const auto charged = static_cast<double>(app::tree_bytes(tree));
    fmt::print("  charged by the tree cache: {:.1f} MB ({:.1f}% of the heap counted)\n", charged / 1e6,
               100.0 * charged / static_cast<double>(tree_bytes));
}

// Runs the real `ls` against a stand-in restic that prints the stream file.
void through_runner(const std::string& stream) {
    // The process id keeps two runs at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("tree-build-{}", getpid());
    std::filesystem::create_directories(dir);
    const auto data = dir / "ls.json";
    // The temporary stream closes at the end of the statement, so the data is on file before the
    // script reads it.
    std::ofstream(data, std::ios::binary) << stream;
    const auto script = dir / "restic";
    // Closed at once for the same reason, and because Linux refuses to execute a file that is
    // still open for writing. With exec, cat takes the place of the shell, so the runner's child
    // is the process that writes the stream.
    std::ofstream(script) << "#!/bin/sh\nexec cat '" << data.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The directory goes first so that a lookup of restic finds the script before an installed
    // one. The old value stays behind it because the script itself needs cat.
    const std::string path = dir.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);

    // The stream text is still live here; subtracting this base keeps it out of the per-node
    // figures. Resetting the peak next drops the higher marks left by the in-memory pass.
    const std::int64_t base = ::bench::live_heap().bytes;
    ::bench::take_peak_heap_bytes();
    const auto start = Clock::now();
    auto lines = restic::ls(restic::ChildSet{}, {}, "9e2ab7c4", std::make_shared<std::atomic<bool>>(false));
    const double ls_s = seconds_since(start);
    if (!lines) {
        fmt::print(stderr, "ls failed: {}\n", lines.error().one_line());
        std::exit(1);
    }
    // The build has its own clock, so the two times can be compared with those of the in-memory
    // pass.
    const auto build_start = Clock::now();
    const auto tree = tree::build(*lines);
    const double build_s = seconds_since(build_start);
    const double nodes = static_cast<double>(tree.nodes.size());
    fmt::print("through ls(): read+decode {:.3f} s, build {:.3f} s, total {:.3f} s ({} nodes)\n", ls_s, build_s,
               ls_s + build_s, tree.nodes.size());
    // The records are still held at this point, so the peak includes them along with the tree.
    fmt::print("  peak heap while listing and building (records and tree together): {:.1f} bytes per node\n",
               static_cast<double>(::bench::take_peak_heap_bytes() - base) / nodes);
    // clear() destroys the records but keeps the vector's own block; shrink_to_fit() asks for that
    // back too, so that what stays live is the tree.
    lines->clear();
    lines->shrink_to_fit();
    fmt::print("  kept after the records are dropped: {:.1f} bytes per node\n",
               static_cast<double>(::bench::live_heap().bytes - base) / nodes);
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 1000000;
    const std::size_t files_per_dir = argc > 2 ? std::stoul(argv[2]) : 99;
    // Stays alive to the end of main, because through_runner writes it to the file later.
    std::string stream = cofferlens::bench::ls_stream(count, 10, files_per_dir);
    fmt::print("stream: {} lines, {:.1f} MB, {:.1f} bytes per line\n", count, static_cast<double>(stream.size()) / 1e6,
               static_cast<double>(stream.size()) / static_cast<double>(count));

    const auto decode_start = Clock::now();
    auto lines = cofferlens::bench::decode_stream(stream);
    const double decode_s = seconds_since(decode_start);

    // Taken after decoding, so the records are part of the base and the difference below is the
    // tree alone. Memory that the build frees before it returns is not in the difference either.
    const std::int64_t before_build = ::bench::live_heap().bytes;
    const auto build_start = Clock::now();
    auto tree = tree::build(lines);
    const double build_s = seconds_since(build_start);
    const std::int64_t tree_bytes = ::bench::live_heap().bytes - before_build;
    fmt::print("in memory: decode {:.3f} s, build {:.3f} s, total {:.3f} s\n", decode_s, build_s, decode_s + build_s);
    report_tree(tree, tree_bytes);

    // Frees the records and the tree before the second pass makes its own, or both sets would be
    // live together and raise the peak RSS reported at the end.
    lines.clear();
    lines.shrink_to_fit();
    tree = tree::Tree();
    through_runner(stream);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in units of 1024 bytes, and it is the highest value over the whole
    // run, both passes included.
    fmt::print("peak RSS of the tool (stream text included): {:.0f} MB\n", static_cast<double>(usage.ru_maxrss) / 1024);
    return 0;
}
