// cofferlens-tree-search: the cost of sorting and of each step of a `/` search on a large tree.
//
//   cofferlens-tree-search [LINES]
//
// The tree is built from a synthetic `restic ls --json` listing (see ls_stream.hpp). Sorting is
// timed once per order. A search step is one key typed into the search prompt of a real App:
// finding the matches over the whole tree, closing what the last match opened, opening the
// new match's parents and selecting its row. Each query is typed key by key and every step is
// timed; the `/` that opens the first search builds the name index the tree keeps.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/tree/ls_stream.hpp"
#include "cofferlens/src/app/app.hpp"
#include "cofferlens/src/app/keys.hpp"
#include "cofferlens/src/tree/builder.hpp"
#include "cofferlens/src/tree/sort.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace cofferlens;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Types `query` into a fresh search, one key per step, and prints each step's time.
void type_query(app::App& a, const std::string& query) {
    const auto opened = Clock::now();
    app::on_key(a, termkit::core::char_key(U'/'));
    const double open_ms = ms_since(opened);
    std::vector<double> steps;
    std::string typed;
    for (const char c : query) {
        typed += c;
        const auto start = Clock::now();
        app::on_key(a, termkit::core::char_key(static_cast<char32_t>(c)));
        steps.push_back(ms_since(start));
    }
    const auto& search = *a.tree->search;
    std::string shown;
    for (const double ms : steps) shown += fmt::format(" {:.1f}", ms);
    fmt::print("  /{:<10} {:>8} matches; / {:.1f} ms, then ms per key:{}; slowest key {:.1f} ms\n", query,
               search.matches.size(), open_ms, shown, *std::max_element(steps.begin(), steps.end()));
    const auto start = Clock::now();
    app::on_key(a, termkit::core::char_key(U'n'));  // still editing: n is typed, then removed
    app::on_key(a, termkit::core::key(termkit::core::KeyCode::Backspace));
    app::on_key(a, termkit::core::key(termkit::core::KeyCode::Enter));
    const auto next = Clock::now();
    app::on_key(a, termkit::core::char_key(U'n'));
    fmt::print("  {:<11} n (next match over the whole tree) {:.1f} ms; type+erase+Enter {:.1f} ms\n", "",
               ms_since(next), std::chrono::duration<double, std::milli>(next - start).count());
    app::on_key(a, termkit::core::key(termkit::core::KeyCode::Esc));
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 1000000;
    auto lines = cofferlens::bench::decode_stream(cofferlens::bench::ls_stream(count));

    auto built_at = Clock::now();
    tree::Tree tree = tree::build(lines);
    fmt::print("{} nodes; build (sorted by name) {:.0f} ms\n", tree.nodes.size(), ms_since(built_at));
    for (const auto order : {tree::SortOrder::Size, tree::SortOrder::Time, tree::SortOrder::Name}) {
        const auto start = Clock::now();
        tree::sort_tree(tree, order);
        fmt::print("  sort by {}: {:.0f} ms\n", tree::order_name(order), ms_since(start));
    }

    app::App a({".bench.env", {{"RESTIC_REPOSITORY", "/nonexistent/bench-repo"}}});
    a.handle_msg(app::SnapshotsLoaded{std::vector{
        restic::Snapshot{"9e2ab7c4", "2023-11-14T09:30:00.5+01:00", "backup01", "root", {"/srv/data"}, {}}}});
    a.handle_msg(app::TreeLoaded{"9e2ab7c4", a.tree_generation, std::move(lines)});
    a.focus = app::Focus::Files;
    fmt::print("search steps (one key each) on the shown tree:\n");
    for (const char* query : {"img_0042", "set-7", "vol00", "i", "zz"}) type_query(a, query);
    const auto start = Clock::now();
    a.tree->names.reset();
    a.tree->names.emplace(a.tree->tree);
    fmt::print("  name index alone: {:.0f} ms\n", ms_since(start));
    a.jobs.stop_children(std::chrono::milliseconds(500));
    return 0;
}
