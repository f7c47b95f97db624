// Many different `restic ls --json` lines (one per input line), decoded and built into one
// tree: the tree's links must hold whatever the records say.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "cofferlens/src/restic/json.hpp"
#include "cofferlens/src/restic/line_splitter.hpp"
#include "cofferlens/src/tree/builder.hpp"
#include "cofferlens/src/tree/tree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static cofferlens::restic::LsLineParser parser;
    cofferlens::restic::LineSplitter splitter;
    splitter.buffer().assign(reinterpret_cast<const char*>(data), size);
    std::vector<cofferlens::restic::LsLine> records;
    // The whole input is in the buffer from the start, so `true` also lets out a last line without
    // a line break.
    while (const auto line = splitter.next(true)) {
        // A line that does not decode is dropped, and the tree is built from the others.
        if (auto rec = parser.parse(*line)) records.push_back(std::move(*rec));
    }
    auto tree = cofferlens::tree::build(records);
    const auto count = tree.nodes.size();
    // Even without a single record there must be a root, at index 0 and without a parent.
    if (count == 0 || tree.nodes[0].parent) std::abort();
    for (std::size_t i = 0; i < count; ++i) {
        const auto& node = tree.nodes[i];
        if (node.name.find('/') != std::string_view::npos) std::abort();
        if (i > 0 && (!node.parent || *node.parent >= count)) std::abort();
        if (node.parent && !node.path.ends_with(node.name)) std::abort();
        for (const auto child : node.children) {
            // Links must agree in both directions: a child listed by node i names i as its parent.
            // The range test comes first because it guards the index after it.
            if (child >= count || tree.nodes[child].parent != i || !node.is_dir) std::abort();
        }
    }
    for (auto& node : tree.nodes) node.expanded = node.is_dir;
    tree.rebuild_visible();
    for (const auto& row : tree.visible) {
        if (row.node >= count || row.head >= count) std::abort();
    }
    // With no rows there is no index a selection could validly have, so it is checked only when
    // rows exist.
    if (!tree.visible.empty() && tree.selected >= tree.visible.size()) std::abort();
    return 0;
}
