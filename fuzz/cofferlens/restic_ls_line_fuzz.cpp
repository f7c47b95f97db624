// One line of `restic ls --json`, decoded and put into a tree.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "cofferlens/src/restic/json.hpp"
#include "cofferlens/src/tree/tree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One parser serves all runs in the process, so a line is also decoded after whatever earlier
    // lines left in it.
    static cofferlens::restic::LsLineParser parser;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto rec = parser.parse(line);
    if (!rec) {
        if (rec.error().message().empty()) std::abort();
        return 0;
    }
    // The same record twice makes the tree deal with a duplicate path.
    std::vector<cofferlens::restic::LsLine> lines{*rec, *rec};
    auto tree = cofferlens::tree::build(lines);
    for (auto& node : tree.nodes) node.expanded = node.is_dir;
    tree.rebuild_visible();
    for (const auto& node : tree.nodes) {
        if (node.name.find('/') != std::string_view::npos) std::abort();
        if (node.parent && !node.path.ends_with(node.name)) std::abort();
    }
    // With all directories expanded, every node except the root has a row: three nodes must give
    // two rows.
    if (tree.visible.size() + 1 != tree.nodes.size()) std::abort();
    return 0;
}
