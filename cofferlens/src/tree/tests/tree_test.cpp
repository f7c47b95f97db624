/*
 * Checks the outline from listing records to rows: build turns records into sorted nodes and the
 * first visible rows, the selection methods open and close directories, and sort_tree reorders
 * what is there. Rows are compared as short texts, so one expectation covers the order, the depth
 * and which directories share a row. Expansion is a flag on the node while the selection is a row
 * number, so a test has to look up a row again once the rows have shifted.
 */
#include "cofferlens/src/tree/tree.hpp"
#include "cofferlens/src/tree/builder.hpp"
#include "cofferlens/src/tree/sort.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cofferlens::tree {
namespace {

using restic::LsLine;

LsLine dir(std::string path) { return {"node", "dir", std::move(path), std::nullopt}; }
LsLine file(std::string path, std::uint64_t size = 1) { return {"node", "file", std::move(path), size}; }

// The visible rows as "name@depth" ("a/b/c@0" for a chain), top to bottom.
std::vector<std::string> rows(const Tree& tree) {
    std::vector<std::string> out;
    for (const auto& row : tree.visible) {
        const Node& head = tree.nodes[row.head];
        // Cuts the path of the row's last node where the name of its first node begins. For head
        // /tmp/ux/rr and node /tmp/ux/rr/data that is 10 - 2 = 8, which leaves "rr/data".
        const std::string_view label = tree.nodes[row.node].path.substr(head.path.size() - head.name.size());
        out.push_back(std::string(label) + "@" + std::to_string(row.depth));
    }
    return out;
}

using Rows = std::vector<std::string>;

// Selects the visible row of the node with this name.
void select(Tree& tree, std::string_view name) {
    // Compares with the last directory of a shared row, as that is the node the row stands for.
    // FAIL leaves just this helper, so after a missing name the test runs on with the old
    // selection.
    for (std::size_t i = 0; i < tree.visible.size(); ++i) {
        if (tree.nodes[tree.visible[i].node].name == name) {
            tree.selected = i;
            return;
        }
    }
    FAIL() << "no visible row " << name;
}

TEST(Build, DirectoryThenFileExpandsToShowIt) {
    // The snapshot record has no path and leaves no node behind, so the rows start with a.
    const std::vector<LsLine> lines{
        {"snapshot", std::nullopt, std::nullopt, std::nullopt}, dir("/a"), file("/a/b", 10)};
    Tree tree = build(lines);
    EXPECT_EQ(rows(tree), (Rows{"a@0"}));
    tree.expand_selected();
    EXPECT_EQ(rows(tree), (Rows{"a@0", "b@1"}));
    const Node& b = tree.nodes[tree.visible[1].node];
    EXPECT_EQ(b.path, "/a/b");
    EXPECT_EQ(b.size, 10u);
    EXPECT_FALSE(b.is_dir);
    EXPECT_EQ(b.parent, tree.visible[0].node);
    // Node 0 is the root. It is open from the start and has no row of its own, which is why its
    // children are at depth 0.
    const Node& root = tree.nodes[0];
    EXPECT_TRUE(root.name.empty() && root.path.empty() && root.is_dir && root.expanded);
    EXPECT_FALSE(root.parent.has_value() || root.size.has_value());
}

TEST(Build, LoneDeepFileCreatesCollapsedImplicitDirectories) {
    const std::vector<LsLine> lines{file("/x/y/z", 5)};
    Tree tree = build(lines);
    // y is the single child of x and a directory, so both share one row; z is a file and ends the
    // chain. The four nodes are the root, x, y and z.
    EXPECT_EQ(rows(tree), (Rows{"x/y@0"}));
    ASSERT_EQ(tree.nodes.size(), 4u);
    for (const char* name : {"x", "y"}) {
        const auto it =
            std::find_if(tree.nodes.begin(), tree.nodes.end(), [&](const Node& n) { return n.name == name; });
        ASSERT_NE(it, tree.nodes.end());
        EXPECT_TRUE(it->is_dir);
        EXPECT_FALSE(it->expanded);
        EXPECT_FALSE(it->size.has_value());
    }
    // This sets the flag on y alone, the last of the chain. x stays collapsed and z is shown all
    // the same.
    tree.expand_selected();
    EXPECT_EQ(rows(tree), (Rows{"x/y@0", "z@1"}));
    EXPECT_EQ(tree.nodes[tree.visible[0].node].path, "/x/y");
    EXPECT_EQ(tree.nodes[tree.visible[1].node].path, "/x/y/z");
}

TEST(Build, LaterDirectoryRecordUpdatesTheImplicitNodeInPlace) {
    // /a first exists because /a/b needs it. Its own record comes later and fills in the size
    // without adding a node, which leaves the root, a and b.
    const std::vector<LsLine> lines{file("/a/b"), {"node", "dir", "/a", 4096}};
    const Tree tree = build(lines);
    EXPECT_EQ(tree.nodes.size(), 3u);
    const Node& a = tree.nodes[tree.visible[0].node];
    EXPECT_EQ(a.size, 4096u);
    EXPECT_TRUE(a.is_dir);
}

TEST(Build, RecordReplacesDirectoryFlagAndSizeOfAnExistingNode) {
    // A later record for the same path wins, size absent included.
    const std::vector<LsLine> lines{file("/a", 7), {"node", "dir", "/a", std::nullopt}};
    const Tree tree = build(lines);
    const Node& a = tree.nodes[tree.visible[0].node];
    EXPECT_TRUE(a.is_dir);
    EXPECT_FALSE(a.size.has_value());
}

TEST(Build, ANodeWithSomethingBelowItStaysADirectory) {
    // Records that call a path a file while others lie below it, in either order: the node
    // keeps its children and is a directory, so nothing below it is lost from the outline.
    const std::vector<std::vector<LsLine>> orders{{file("/a", 7), file("/a/b")}, {file("/a/b"), file("/a", 7)}};
    // The path of the first record tells the two orders apart in a failure message.
    for (const auto& lines : orders) {
        Tree tree = build(lines);
        const Node& a = tree.nodes[tree.visible[0].node];
        EXPECT_TRUE(a.is_dir) << lines[0].path.value();
        tree.expand_selected();
        EXPECT_EQ(rows(tree), (Rows{"a@0", "b@1"})) << lines[0].path.value();
    }
}

TEST(Build, RecordsOutOfByteOrderStillFindExistingNodes) {
    // b and B are equal once lower-cased, so they keep the order in which they first appeared, but
    // they remain separate nodes. The second record for /b/x replaces the size 1 with 9.
    const std::vector<LsLine> lines{file("/b/x"), file("/a/y"), file("/b/z"), dir("/a"), file("/b/x", 9), file("/B/q")};
    Tree tree = build(lines);
    EXPECT_EQ(tree.nodes.size(), 8u);  // root, b, x, a, y, z, B, q
    // The flags are set directly here, not through the selection methods, so the rows are out of
    // date until rebuild_visible runs.
    for (auto& node : tree.nodes) node.expanded = node.is_dir;
    tree.rebuild_visible();
    EXPECT_EQ(rows(tree), (Rows{"a@0", "y@1", "b@0", "x@1", "z@1", "B@0", "q@1"}));
    EXPECT_EQ(tree.nodes[tree.visible[3].node].size, 9u);
}

TEST(Build, EmptyPiecesAreIgnoredAndRootPathsAddNothing) {
    // "a//b/" splits into a and b and so means the same node as "/a/b", whose later record sets
    // the size to 3. The other three paths have no pieces at all.
    const std::vector<LsLine> lines{file("a//b/"), file("/a/b", 3), file("/"), file(""), file("//")};
    Tree tree = build(lines);
    ASSERT_EQ(tree.nodes.size(), 3u);
    tree.expand_selected();
    ASSERT_EQ(rows(tree), (Rows{"a@0", "b@1"}));
    EXPECT_EQ(tree.nodes[tree.visible[1].node].path, "/a/b");
    EXPECT_EQ(tree.nodes[tree.visible[1].node].size, 3u);
}

TEST(Build, OnlyNodeRecordsWithAPathCountAndOnlyDirIsADirectory) {
    // Words are compared with exact case: "Node" is skipped, while "Dir" gives a node that is not
    // a directory. A symlink and a record without a type also become plain nodes.
    const std::vector<LsLine> lines{
        {"snapshot", "dir", "/snap", std::nullopt},       {"node", "dir", std::nullopt, std::nullopt},
        {"Node", "dir", "/upper", std::nullopt},          {"node", "symlink", "/link", std::nullopt},
        {"node", std::nullopt, "/untyped", std::nullopt}, {"node", "Dir", "/capital", std::nullopt}};
    const Tree tree = build(lines);
    EXPECT_EQ(rows(tree), (Rows{"capital@0", "link@0", "untyped@0"}));
    for (const auto& row : tree.visible) EXPECT_FALSE(tree.nodes[row.node].is_dir);
}

TEST(Build, EmptyListingHasNoRows) {
    for (const auto& lines :
         {std::vector<LsLine>{}, std::vector<LsLine>{{"snapshot", std::nullopt, std::nullopt, std::nullopt}}}) {
        Tree tree = build(lines);
        EXPECT_TRUE(tree.visible.empty());
        EXPECT_EQ(tree.selected, 0u);
        // With no rows even the selection 0 is out of range, so these three calls return before
        // they touch a node.
        tree.expand_selected();
        tree.collapse_selected();
        tree.toggle_selected();
        EXPECT_TRUE(tree.visible.empty());
    }
}

TEST(Sort, DirectoriesFirstThenCaseInsensitiveNameStable) {
    // Directories come before files whatever their names, so b precedes A.txt.
    const std::vector<LsLine> lines{dir("/b"), file("/A.txt"), dir("/a"), file("/B.txt")};
    EXPECT_EQ(rows(build(lines)), (Rows{"a@0", "b@0", "A.txt@0", "B.txt@0"}));
    // README, Readme and readme are equal once lower-cased and keep their input order. read goes
    // first because it is a prefix of them, and readme.md goes last because it is longer.
    const std::vector<LsLine> ties{file("/README"), file("/Readme"), file("/readme"), file("/read"),
                                   file("/readme.md")};
    EXPECT_EQ(rows(build(ties)), (Rows{"read@0", "README@0", "Readme@0", "readme@0", "readme.md@0"}));
}

TEST(Sort, UsesFullUnicodeLowerCase) {
    // É lower-cases to é (after z in bytes); İ to "i" + combining dot (before "j").
    const std::vector<LsLine> lines{file("/\u00c9t\u00e9"), file("/zoo"), file("/\u0130x"), file("/j"), file("/i")};
    EXPECT_EQ(rows(build(lines)), (Rows{"i@0", "\u0130x@0", "j@0", "zoo@0", "\u00c9t\u00e9@0"}));
    // Final capital sigma becomes ς (U+03C2), which sorts before σ (U+03C3).
    const std::vector<LsLine> greek{file("/\u0391\u03a3\u0391"), file("/\u0391\u03a3")};
    EXPECT_EQ(rows(build(greek)), (Rows{"\u0391\u03a3@0", "\u0391\u03a3\u0391@0"}));
    // The small σ of the first name is already lower case and stays as it is, while the final Σ of
    // the second becomes ς, so the later record moves to the front.
    const std::vector<LsLine> greek2{file("/\u03b1\u03c3"), file("/\u0391\u03a3")};
    EXPECT_EQ(rows(build(greek2)), (Rows{"\u0391\u03a3@0", "\u03b1\u03c3@0"}));
}

TEST(Sort, SortsEveryLevel) {
    // The directory M has to rise above the files a and z, and its own files arrive in the order
    // y, b, so both levels need sorting.
    const std::vector<LsLine> lines{file("/d/z"), file("/d/a"), dir("/d/M"), file("/d/M/y"), file("/d/M/b")};
    Tree tree = build(lines);
    tree.expand_selected();
    select(tree, "M");
    tree.expand_selected();
    EXPECT_EQ(rows(tree), (Rows{"d@0", "M@1", "b@2", "y@2", "a@1", "z@1"}));
}

class Selection : public testing::Test {
protected:
    // d/ { e/ { f } g } h
    Tree tree = build(std::vector<LsLine>{file("/d/e/f"), file("/d/g"), file("/h")});

    // g beside e keeps d from sharing a row with e, so each directory here has its own row. The
    // tests start with e selected in row 1.
    void SetUp() override {
        tree.expand_selected();
        select(tree, "e");
        tree.expand_selected();
        ASSERT_EQ(rows(tree), (Rows{"d@0", "e@1", "f@2", "g@1", "h@0"}));
    }
};

TEST_F(Selection, CollapseOnAFileMovesToItsParentRow) {
    select(tree, "f");
    tree.collapse_selected();
    EXPECT_EQ(tree.selected, 1u);
    EXPECT_EQ(rows(tree).size(), 5u);  // nothing collapsed
    tree.collapse_selected();          // now the open directory e closes
    EXPECT_EQ(rows(tree), (Rows{"d@0", "e@1", "g@1", "h@0"}));
    EXPECT_EQ(tree.selected, 1u);
    tree.collapse_selected();  // collapsed e: move to d
    EXPECT_EQ(tree.selected, 0u);
}

TEST_F(Selection, CollapseOnATopLevelFileOrCollapsedDirectoryStays) {
    // The parent of h is the root, which has no row, so there is nowhere to move and row 4 stays
    // selected. Once d is closed, the same holds for row 0.
    select(tree, "h");
    tree.collapse_selected();
    EXPECT_EQ(tree.selected, 4u);
    select(tree, "d");
    tree.collapse_selected();
    EXPECT_EQ(rows(tree), (Rows{"d@0", "h@0"}));
    tree.collapse_selected();
    EXPECT_EQ(tree.selected, 0u);
    EXPECT_EQ(rows(tree), (Rows{"d@0", "h@0"}));
}

TEST_F(Selection, ExpandKeepsOpenAndIgnoresFilesToggleFlips) {
    select(tree, "e");
    // e is already open, so this changes nothing, whereas the toggles below close it and open it
    // again.
    tree.expand_selected();
    EXPECT_EQ(rows(tree).size(), 5u);
    tree.toggle_selected();
    EXPECT_EQ(rows(tree), (Rows{"d@0", "e@1", "g@1", "h@0"}));
    tree.toggle_selected();
    EXPECT_EQ(rows(tree).size(), 5u);
    select(tree, "h");
    tree.expand_selected();
    tree.toggle_selected();
    EXPECT_EQ(rows(tree).size(), 5u);
    EXPECT_FALSE(tree.nodes[tree.visible[4].node].expanded);
}

TEST_F(Selection, ExpansionSurvivesCollapsingAnAncestor) {
    select(tree, "d");
    // Closing d hides e and f but leaves the flag on e set, so f is back as soon as d opens.
    tree.toggle_selected();
    tree.toggle_selected();
    EXPECT_EQ(rows(tree), (Rows{"d@0", "e@1", "f@2", "g@1", "h@0"}));
}

TEST(Selection2, RebuildPullsSelectionBackToTheLastRow) {
    Tree tree = build(std::vector<LsLine>{file("/d/a"), file("/d/b")});
    tree.expand_selected();
    tree.selected = 2;
    tree.collapse_selected();  // a file at depth 1: moves to d
    EXPECT_EQ(tree.selected, 0u);
    tree.expand_selected();
    tree.selected = 40;  // out of range: every operation ignores it, a rebuild clamps it
    tree.expand_selected();
    tree.collapse_selected();
    tree.toggle_selected();
    EXPECT_EQ(tree.selected, 40u);
    // The rows are d, a and b, so 40 is pulled back to 2.
    tree.rebuild_visible();
    EXPECT_EQ(tree.selected, 2u);
}

TEST(Selection2, CollapsingTheLastRowsOwnDirectoryKeepsTheSelection) {
    Tree tree = build(std::vector<LsLine>{dir("/a"), dir("/b")});
    tree.selected = 1;
    // An empty directory can be open without adding a row. The outline stays at two rows
    // throughout, so closing b gives no reason to move the selection.
    tree.expand_selected();
    ASSERT_TRUE(tree.nodes[tree.visible[1].node].expanded);
    tree.collapse_selected();
    EXPECT_EQ(tree.selected, 1u);
    EXPECT_FALSE(tree.nodes[tree.visible[1].node].expanded);
    EXPECT_EQ(rows(tree), (Rows{"a@0", "b@0"}));
}

TEST(Deep, HundredThousandLevelsNeitherOverflowNorLoseNodes) {
    std::string path;
    constexpr std::size_t depth = 100000;
    path.reserve(depth * 2);
    for (std::size_t i = 0; i < depth; ++i) path += "/d";
    // A recursive walk could exhaust the call stack at this depth, so the test takes the tree
    // through building, totals, rows and sorting.
    Tree tree = build(std::vector<LsLine>{file(path, 1)});
    ASSERT_EQ(tree.nodes.size(), depth + 1);
    // All directories but the last are a chain of single directories: one row.
    ASSERT_EQ(tree.visible.size(), 1u);
    EXPECT_EQ(tree.visible[0].head, 1u);
    // The path has 200000 characters, two per level. The last level is the file, so the chain ends
    // one level above it, at 199998.
    EXPECT_EQ(tree.nodes[tree.visible[0].node].path.size(), depth * 2 - 2);
    EXPECT_EQ(tree.nodes[0].total, 1u);
    EXPECT_EQ(tree.nodes[1].files, 1u);
    tree.expand_selected();
    ASSERT_EQ(tree.visible.size(), 2u);
    // The file lies below 99999 directories, but they share a single row, and depth grows by one
    // per row, not per directory.
    EXPECT_EQ(tree.visible.back().depth, 1u);
    EXPECT_EQ(tree.nodes[tree.visible.back().node].path.size(), depth * 2);
    sort_tree(tree, SortOrder::Size);
    EXPECT_EQ(tree.visible.size(), 2u);
}

TEST(Chains, SingleDirectoryChildrenShareOneRowThatOpensInOneStep) {
    Tree tree = build(std::vector<LsLine>{file("/tmp/ux/rr/data/a"), file("/tmp/ux/rr/data/b"), dir("/tmp/ux/empty"),
                                          dir("/solo/only"), file("/x/f")});
    // tmp has two children (ux/rr… and empty) only below ux, so tmp/ux is one row; rr/data another.
    EXPECT_EQ(rows(tree), (Rows{"solo/only@0", "tmp/ux@0", "x@0"}));
    // A shared row goes by the name of its last directory, so select finds ux here but would not
    // find tmp.
    select(tree, "ux");
    tree.expand_selected();
    EXPECT_EQ(rows(tree), (Rows{"solo/only@0", "tmp/ux@0", "empty@1", "rr/data@1", "x@0"}));
    select(tree, "data");
    EXPECT_EQ(tree.nodes[tree.visible[tree.selected].node].path, "/tmp/ux/rr/data") << "the last element is selected";
    tree.expand_selected();
    EXPECT_EQ(rows(tree), (Rows{"solo/only@0", "tmp/ux@0", "empty@1", "rr/data@1", "a@2", "b@2", "x@0"}));
    select(tree, "a");
    tree.collapse_selected();  // a file goes to its parent row: the chain
    EXPECT_EQ(tree.selected, 3u);
    tree.collapse_selected();  // an open chain closes as one
    EXPECT_EQ(rows(tree), (Rows{"solo/only@0", "tmp/ux@0", "empty@1", "rr/data@1", "x@0"}));
    tree.collapse_selected();  // a closed chain goes to the row of its head's parent
    EXPECT_EQ(tree.selected, 1u);
    // The head is rr, while the row stores data as its node. row_of first follows the chain from
    // rr to data and then finds row 3.
    EXPECT_EQ(tree.row_of(tree.visible[3].head), 3u) << "a chain's inner node is shown by the chain's row";
}

TEST(Totals, DirectoriesSumTheSizesAndFilesBelowThem) {
    const Tree tree = build(std::vector<LsLine>{dir("/a"),
                                                file("/a/x", 10),
                                                file("/a/b/y", 5),
                                                file("/a/b/z", 7),
                                                dir("/a/empty"),
                                                {"node", "file", "/nosize", std::nullopt},
                                                {"node", "symlink", "/a/link", std::nullopt}});
    // Returns a copy of the node; the path must be one that the tree holds.
    const auto node = [&](std::string_view path) {
        return *std::find_if(tree.nodes.begin(), tree.nodes.end(), [&](const Node& n) { return n.path == path; });
    };
    // The sum is 10 + 5 + 7. The symlink has no size and adds no bytes, though it counts as a
    // file.
    EXPECT_EQ(node("/a").total, 22u);
    EXPECT_EQ(node("/a").files, 4u) << "x, y, z and the symlink";
    EXPECT_EQ(node("/a/b").total, 12u);
    EXPECT_EQ(node("/a/b").files, 2u);
    EXPECT_EQ(node("/a/empty").files, 0u);
    EXPECT_EQ(node("/a/x").total, 10u);
    // /nosize adds nothing to the bytes but one to the files: 22 stays 22, and 4 becomes 5.
    EXPECT_EQ(tree.nodes[0].total, 22u);
    EXPECT_EQ(tree.nodes[0].files, 5u);
}

TEST(Sort, OrdersCycleAndKeepTheSelectedNode) {
    const auto at = [](std::string path, std::uint64_t size, std::string mtime) {
        return LsLine{"node", "file", std::move(path), size, std::move(mtime)};
    };
    // late-zone at 01:30 with offset +02:00 is 23:30 UTC on the day before, half an hour older
    // than Apple although its text looks newer. d has no time of its own and does not take over
    // that of inner, so it is listed with the unknown times. By size it counts with its total of
    // 50.
    Tree tree = build(std::vector<LsLine>{at("/big", 900, "2024-01-01T00:00:00Z"),
                                          at("/Apple", 10, "2024-03-01T00:00:00Z"),
                                          at("/old", 10, "2023-01-01T00:00:00+00:00"),
                                          {"node", "file", "/untimed", 1},
                                          at("/d/inner", 50, "2024-02-01T00:00:00Z"),
                                          at("/late-zone", 5, "2024-03-01T01:30:00+02:00")});
    struct Case {
        SortOrder order;
        Rows expected;
    };
    const Case cases[] = {
        // Directories first by name; sizes largest first, ties by name; newest first, unknown last.
        {SortOrder::Name, {"d@0", "Apple@0", "big@0", "late-zone@0", "old@0", "untimed@0"}},
        {SortOrder::Size, {"big@0", "d@0", "Apple@0", "old@0", "late-zone@0", "untimed@0"}},
        {SortOrder::Time, {"Apple@0", "late-zone@0", "big@0", "old@0", "d@0", "untimed@0"}},
    };
    // old is in row 4 by name but in row 3 by size and by time, so the selection has to follow the
    // node and not the row number.
    select(tree, "old");
    for (const auto& c : cases) {
        sort_tree(tree, c.order);
        EXPECT_EQ(rows(tree), c.expected) << order_name(c.order);
        EXPECT_EQ(tree.order, c.order);
        EXPECT_EQ(tree.nodes[tree.visible[tree.selected].node].name, "old") << order_name(c.order);
    }
    EXPECT_EQ(next_order(SortOrder::Name), SortOrder::Size);
    EXPECT_EQ(next_order(SortOrder::Size), SortOrder::Time);
    EXPECT_EQ(next_order(SortOrder::Time), SortOrder::Name);
}

TEST(Move, NodesStayValidWhenTheTreeMoves) {
    Tree tree = build(std::vector<LsLine>{file("/a/bb/ccc")});
    std::vector<Tree> cache;
    // Names and paths are views into heap blocks owned by the Tree's arena. A move hands over the
    // blocks and leaves the text where it is, so the views hold in the new Tree.
    cache.push_back(std::move(tree));
    cache.reserve(16);  // moves the Tree again
    EXPECT_EQ(cache[0].nodes.back().path, "/a/bb/ccc");
    EXPECT_EQ(cache[0].nodes.back().name, "ccc");
}

}  // namespace
}  // namespace cofferlens::tree
