/*
 * Checks name search over a small built tree: which names match, the order of the matches,
 * stepping from one match to the next, and opening the directories above a node. An index is built
 * from a finished Tree and hands out node indexes, which the tests turn back into paths to
 * compare. It keeps the display order it was built for, so the test that sorts the tree builds a
 * new index afterwards.
 */
#include "cofferlens/src/tree/search.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cofferlens/src/tree/builder.hpp"
#include "cofferlens/src/tree/sort.hpp"

namespace cofferlens::tree {
namespace {

using restic::LsLine;

LsLine file(std::string path) { return {"node", "file", std::move(path), 1}; }

std::vector<std::string> paths(const Tree& tree, const std::vector<NodeIndex>& nodes) {
    std::vector<std::string> out;
    for (const NodeIndex node : nodes) out.emplace_back(tree.nodes[node].path);
    return out;
}

using Paths = std::vector<std::string>;

// With directories first and names lower-cased, the top level reads aB, docs, zeta, ÜBER, Ab: ü
// comes after z in bytes, and the file Ab follows the directories. Below docs, deep has er as its
// single child, so the two share a row.
Tree sample() {
    return build(std::vector<LsLine>{file("/docs/Report.TXT"), file("/docs/deep/er/report-2.txt"), file("/ÜBER/straße"),
                                     file("/zeta/report"), file("/Ab"), file("/aB/x")});
}

TEST(NameIndex, FindsNamesAnyCaseInDisplayOrderOverTheWholeTree) {
    // Nothing is expanded here, so hits inside closed directories show that find does not depend
    // on the visible rows.
    const Tree tree = sample();
    const NameIndex index(tree);
    struct Case {
        const char* name;
        const char* query;
        Paths expected;
    };
    const Case cases[] = {
        {"any case, collapsed parts too", "REPORT", {"/docs/deep/er/report-2.txt", "/docs/Report.TXT", "/zeta/report"}},
        {"Unicode lower-casing", "über", {"/ÜBER"}},
        {"full mapping: ß matches itself", "STRASSE", {}},
        {"a piece of a name", "ße", {"/ÜBER/straße"}},
        {"one entry per name with two hits", "b", {"/aB", "/ÜBER", "/Ab"}},
        {"directories match too", "deep", {"/docs/deep"}},
        {"a slash spans no names", "docs/deep", {}},
        {"empty", "", {}},
        {"nothing", "zzz", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(paths(tree, index.find(c.query)), c.expected) << c.name;
    // "r" also hits names such as er and straße, which narrow must drop to equal a fresh search
    // for "re".
    const auto some = index.find("r");
    EXPECT_EQ(paths(tree, index.narrow(some, "re")), paths(tree, index.find("re")));
}

TEST(NameIndex, FollowsTheSortOrderItWasBuiltFor) {
    Tree tree = build(std::vector<LsLine>{{"node", "file", "/a-small", 1}, {"node", "file", "/b-big", 100}});
    EXPECT_EQ(paths(tree, NameIndex(tree).find("-")), (Paths{"/a-small", "/b-big"}));
    sort_tree(tree, SortOrder::Size);
    const NameIndex by_size(tree);
    EXPECT_EQ(by_size.order(), SortOrder::Size);
    EXPECT_EQ(paths(tree, by_size.find("-")), (Paths{"/b-big", "/a-small"}));
}

TEST(NameIndex, NextMatchWrapsAroundBothWays) {
    const Tree tree = sample();
    const NameIndex index(tree);
    const auto matches = index.find("report");  // ranks in display order
    ASSERT_EQ(matches.size(), 3u);
    // The middle one of three hits has a neighbour on each side, so neither step from it wraps.
    const std::size_t second = index.rank(matches[1]);
    struct Case {
        const char* name;
        std::size_t rank;
        bool backwards;
        NodeIndex expected;
        bool wrapped;
    };
    const Case cases[] = {
        {"forward from a match", second, false, matches[2], false},
        {"backward from a match", second, true, matches[0], false},
        {"forward past the last wraps", index.rank(matches[2]), false, matches[0], true},
        {"backward before the first wraps", index.rank(matches[0]), true, matches[2], true},
        {"from a row between", second + 1, true, matches[1], false},
    };
    for (const auto& c : cases) {
        const auto next = next_match(index, matches, c.rank, c.backwards);
        ASSERT_TRUE(next) << c.name;
        EXPECT_EQ(next->node, c.expected) << c.name;
        EXPECT_EQ(next->wrapped, c.wrapped) << c.name;
    }
    // Without matches there is nothing to wrap around to, so the result is empty.
    EXPECT_FALSE(next_match(index, {}, 0, false));
}

TEST(Reveal, OpensOnlyTheClosedAncestors) {
    Tree tree = sample();
    const NameIndex index(tree);
    const NodeIndex deep_file = index.find("report-2")[0];
    // Directories come back innermost first. An open er would be enough for the row deep/er to
    // show its file, yet deep is opened and reported too.
    const auto opened = reveal(tree, deep_file);
    // docs and the chain deep/er (both of its nodes) were closed.
    EXPECT_EQ(paths(tree, opened), (Paths{"/docs/deep/er", "/docs/deep", "/docs"}));
    ASSERT_TRUE(tree.row_of(deep_file));
    EXPECT_TRUE(reveal(tree, deep_file).empty()) << "nothing left to open";
}

}  // namespace
}  // namespace cofferlens::tree
