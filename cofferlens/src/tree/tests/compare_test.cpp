/*
 * These tests build small listings by hand, compare them and check the outcome as readable rows.
 * The first test covers the two functions that classify a single entry, the next two run whole
 * comparisons from a diff and from two listings, and the last one drives the changed-only view.
 * marked_rows puts marker, path and totals into one string per visible row, so one expected list
 * checks order, markers and sums together.
 */
#include "cofferlens/src/tree/compare.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cofferlens::tree {
namespace {

using restic::DiffChange;
using restic::LsLine;

// Both helpers fill the record by position: record kind, entry type, path, size, time. A directory
// gets no size, and the shared default time makes two entries equal unless a test changes
// something.
LsLine dir(std::string path) { return {"node", "dir", std::move(path), std::nullopt, "2024-01-01T00:00:00Z"}; }
LsLine file(std::string path, std::uint64_t size, std::string mtime = "2024-01-01T00:00:00Z") {
    return {"node", "file", std::move(path), size, std::move(mtime)};
}

char letter(Change change) {
    switch (change) {
        case Change::added: return '+';
        case Change::removed: return '-';
        case Change::modified: return 'M';
        // Unchanged entries get a blank, so their expected rows begin with two spaces.
        case Change::none: break;
    }
    return ' ';
}

// Every node, all directories open, as "marker path total/files" (files: total only).
std::vector<std::string> marked_rows(ComparedTree& compared) {
    Tree& tree = compared.tree;
    // Closed directories would keep their children out of the visible rows, so each one is opened
    // and the rows are rebuilt before reading them. This changes the tree under test.
    for (auto& node : tree.nodes) node.expanded = node.is_dir;
    tree.rebuild_visible();
    std::vector<std::string> out;
    for (const auto& row : tree.visible) {
        const Node& node = tree.nodes[row.node];
        std::string line = std::string(1, letter(compared.changes.of_node[row.node])) + " " + std::string(node.path);
        line += node.is_dir ? "/ " + std::to_string(node.total) + "/" + std::to_string(node.files)
                            : " " + std::to_string(node.total);
        out.push_back(std::move(line));
    }
    return out;
}

TEST(ChangeMarkers, DiffModifiersAndListingDifferences) {
    struct Case {
        const char* modifier;
        bool is_dir;
        Change change;
    };
    // Both exact signs are tried for files and directories, and "U" is the modifier whose result
    // depends on which of the two it is.
    const Case by_diff[] = {
        {"+", false, Change::added},   {"+", true, Change::added},     {"-", false, Change::removed},
        {"-", true, Change::removed},  {"M", false, Change::modified}, {"T", false, Change::modified},
        {"T", true, Change::modified}, {"U", false, Change::modified}, {"MU", false, Change::modified},
        {"U", true, Change::none},  // a directory's times move with what is added or removed in it
    };
    for (const Case& c : by_diff) {
        EXPECT_EQ(change_of(c.modifier, c.is_dir), c.change) << c.modifier << (c.is_dir ? " dir" : " file");
    }

    struct Pair {
        const char* name;
        LsLine older, newer;
        Change change;
    };
    // Each pair differs in one respect. The directory case writes its newer record out in full,
    // because the helper has a fixed time.
    const Pair by_listing[] = {
        {"same", file("/f", 3), file("/f", 3), Change::none},
        {"size", file("/f", 3), file("/f", 4), Change::modified},
        {"time", file("/f", 3), file("/f", 3, "2024-02-01T00:00:00Z"), Change::modified},
        {"file became a directory", file("/f", 3), dir("/f"), Change::modified},
        {"a directory's time", dir("/d"), {"node", "dir", "/d", std::nullopt, "2030-01-01T00:00:00Z"}, Change::none},
    };
    for (const Pair& c : by_listing) EXPECT_EQ(change_between(c.older, c.newer), c.change) << c.name;
}

TEST(CompareByDiff, RemovedEntriesComeBackGreyedWithoutCountingInTheTotals) {
    // The first record has no path and must be skipped without producing a row or a count.
    const std::vector<LsLine> newer = {
        {"snapshot", std::nullopt, std::nullopt, std::nullopt},
        dir("/a"),
        file("/a/f1", 8),
        dir("/b"),
        file("/b/k", 5),
        dir("/c"),
        file("/c/n", 4),
    };
    // /a/f2 and everything under /gone are absent from the listing above, so their nodes come from
    // these lines alone, without a size.
    const std::vector<DiffChange> diff = {
        {"/a", true, "U"},        {"/a/f1", false, "M"},       {"/a/f2", false, "-"}, {"/b", true, "U"},
        {"/b/k", false, "U"},     {"/c", true, "+"},           {"/c/n", false, "+"},  {"/gone", true, "-"},
        {"/gone/sub", true, "-"}, {"/gone/sub/x", false, "-"},
    };
    ComparedTree compared = compare_by_diff(newer, diff);
    // /a holds two files in the tree but shows 8/1, since the removed f2 is taken out again.
    // /gone/sub keeps 0/1 for its own row: one removed file of unknown size.
    EXPECT_EQ(marked_rows(compared), (std::vector<std::string>{
                                         "  /a/ 8/1",
                                         "M /a/f1 8",
                                         "- /a/f2 0",
                                         "  /b/ 5/1",
                                         "M /b/k 5",
                                         "+ /c/ 4/1",
                                         "+ /c/n 4",
                                         "- /gone/sub/ 0/1",  // one row for the chain gone/sub/
                                         "- /gone/sub/x 0",
                                     }));
    // The order is added, removed, modified. Added are /c and /c/n, modified are /a/f1 and /b/k,
    // and the four removed ones are /a/f2, /gone, /gone/sub and /gone/sub/x. /gone is counted
    // although it shares a row with its child.
    EXPECT_EQ(compared.changes.counts, (ChangeCounts{2, 4, 2}));
    EXPECT_EQ(compared.tree.nodes[0].files, 3u) << "the root counts the newer snapshot's files only";
    // 8 + 5 + 4 from f1, k and n.
    EXPECT_EQ(compared.tree.nodes[0].total, 17u);
}

TEST(CompareByListings, SizeAndTimeTellWhatChanged) {
    const std::vector<LsLine> older = {
        dir("/a"),          file("/a/same", 1), file("/a/bigger", 2), file("/a/touched", 3),
        file("/a/gone", 7), dir("/old"),        file("/old/x", 9),
    };
    const std::vector<LsLine> newer = {
        dir("/a"),         file("/a/same", 1), file("/a/bigger", 20), file("/a/touched", 3, "2024-06-01T00:00:00Z"),
        file("/a/new", 5),
    };
    ComparedTree compared = compare_by_listings(older, newer);
    // Removed entries bring their older size, so gone shows 7 and /old shows 9/1. /a first sums to
    // 36 bytes in 5 files and drops to 29/4 once gone is taken out. Sorting by name places the
    // removed rows among the others.
    EXPECT_EQ(marked_rows(compared), (std::vector<std::string>{
                                         "  /a/ 29/4",
                                         "M /a/bigger 20",
                                         "- /a/gone 7",
                                         "+ /a/new 5",
                                         "  /a/same 1",
                                         "M /a/touched 3",
                                         "- /old/ 9/1",
                                         "- /old/x 9",
                                     }));
    // Added is /a/new, removed are /a/gone, /old and /old/x, modified are bigger and touched. The
    // directory /a stays unmarked.
    EXPECT_EQ(compared.changes.counts, (ChangeCounts{1, 3, 2}));
}

TEST(ChangedOnly, ShowsTheChangesAndTheirParentsOpenedAndKeepsTheSelection) {
    const std::vector<LsLine> newer = {dir("/docs"),  file("/docs/a", 1),  dir("/docs/deep"), file("/docs/deep/b", 1),
                                       dir("/quiet"), file("/quiet/c", 1), file("/top", 1)};
    // The two changes sit at different depths: one needs /docs and /docs/deep opened to be seen,
    // the other is already at the top level.
    const std::vector<DiffChange> diff = {{"/docs/deep/b", false, "M"}, {"/top", false, "+"}};
    ComparedTree compared = compare_by_diff(newer, diff);
    Tree& tree = compared.tree;
    const auto shown = [&] {
        std::vector<std::string> out;
        for (const auto& row : tree.visible) out.emplace_back(tree.nodes[row.node].path);
        return out;
    };
    // Directories start closed, so just the top level has rows, with directories ahead of the
    // file.
    EXPECT_EQ(shown(), (std::vector<std::string>{"/docs", "/quiet", "/top"}));
    tree.selected = 2;  // /top
    show_changed_only(tree, compared.changes, true);
    EXPECT_EQ(shown(), (std::vector<std::string>{"/docs", "/docs/deep", "/docs/deep/b", "/top"}));
    // /top moved from row 2 to row 3, so keeping the row number would have selected /docs/deep/b.
    EXPECT_EQ(tree.nodes[tree.visible[tree.selected].node].path, "/top");
    // Opening and closing keep to the changes.
    tree.selected = 0;
    // Row 0 is /docs. Closing and reopening it rebuilds the rows twice, and the unchanged /docs/a
    // must stay hidden through both.
    tree.toggle_selected();
    tree.toggle_selected();
    EXPECT_EQ(shown(), (std::vector<std::string>{"/docs", "/docs/deep", "/docs/deep/b", "/top"}));
    show_changed_only(tree, compared.changes, false);
    // /docs and /docs/deep remain open from the filtered view, so /docs/a appears again, while
    // /quiet was never opened and keeps its child out of sight.
    EXPECT_EQ(shown(), (std::vector<std::string>{"/docs", "/docs/deep", "/docs/deep/b", "/docs/a", "/quiet", "/top"}));
}

}  // namespace
}  // namespace cofferlens::tree
