// restic diff output, decoded and laid over a small listing: whatever the lines say, every
// decoded change has a path and a modifier, each node has one marker, the counts are those of
// the markers, and the changed-only filter can be turned on and off.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "cofferlens/src/restic/diff.hpp"
#include "cofferlens/src/tree/compare.hpp"

using namespace cofferlens;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view output(reinterpret_cast<const char*>(data), size);
    const auto changes = restic::parse_diff(output);
    if (!changes || !*changes) return 0;
    for (const auto& change : **changes) {
        if (change.path.empty() || change.modifier.empty()) std::abort();
    }
    const std::vector<restic::LsLine> newer = {
        {"node", "dir", "/a", std::nullopt}, {"node", "file", "/a/f", 3}, {"node", "file", "/b", 4}};
    tree::ComparedTree compared = tree::compare_by_diff(newer, **changes);
    const auto& marks = compared.changes.of_node;
    if (marks.size() != compared.tree.nodes.size()) std::abort();
    tree::ChangeCounts counted;
    for (std::size_t i = 1; i < marks.size(); ++i) {
        if (marks[i] == tree::Change::added) ++counted.added;
        if (marks[i] == tree::Change::removed) ++counted.removed;
        if (marks[i] == tree::Change::modified) ++counted.modified;
    }
    if (counted != compared.changes.counts || marks[0] != tree::Change::none) std::abort();
    tree::show_changed_only(compared.tree, compared.changes, true);
    for (const auto& row : compared.tree.visible) {
        if (row.node >= marks.size()) std::abort();
    }
    tree::show_changed_only(compared.tree, compared.changes, false);
    return 0;
}
