// The bounded cache of snapshot trees.
#include "cofferlens/src/app/tree_cache.hpp"

#include <gtest/gtest.h>

#include "cofferlens/src/app/navigation.hpp"
#include "cofferlens/src/app/tests/app_fixture.hpp"
#include "cofferlens/src/tree/builder.hpp"

namespace cofferlens::app {
namespace {

using fixture::lines_for;

// Trees of the same shape, so each holds the same bytes.
tree::Tree tree_of(const std::string& name) {
    return tree::build(lines_for({"/" + name + "/", "/" + name + "/file.txt"}));
}

std::string ids(const TreeCache& cache, const std::vector<std::string>& candidates) {
    std::string out;
    for (const auto& id : candidates) {
        if (cache.contains(id)) out += id;
    }
    return out;
}

TEST(TreeCache, TheLeastRecentlyUsedGoBeyondTheBudget) {
    const std::size_t one = tree_bytes(tree_of("a"));
    ASSERT_GT(one, sizeof(tree::Node));
    TreeCache cache(3 * one);
    for (const char* id : {"a", "b", "c"}) cache.put(id, tree_of(id));
    EXPECT_EQ(ids(cache, {"a", "b", "c", "d"}), "abc");
    EXPECT_EQ(cache.bytes(), 3 * one);

    cache.put("d", tree_of("d"));  // a was used least recently
    EXPECT_EQ(ids(cache, {"a", "b", "c", "d"}), "bcd");

    // Taking a tree out and putting it back (shown, then left) makes it the most recent.
    auto b = cache.take("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->nodes.at(1).name, "b");
    EXPECT_FALSE(cache.contains("b"));
    EXPECT_EQ(cache.bytes(), 2 * one);
    cache.put("b", std::move(*b));
    cache.put("e", tree_of("e"));
    EXPECT_EQ(ids(cache, {"a", "b", "c", "d", "e"}), "bde");

    // The same snapshot again replaces its entry, it is not counted twice.
    cache.put("e", tree_of("e"));
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.bytes(), 3 * one);

    EXPECT_FALSE(cache.take("a"));
    cache.clear();
    EXPECT_TRUE(cache.empty());
    EXPECT_EQ(cache.bytes(), 0u);
}

TEST(TreeCache, ATreeLargerThanTheBudgetIsNotKept) {
    TreeCache cache(tree_bytes(tree_of("x")) * 2);
    cache.put("x", tree_of("x"));
    tree::Tree big = tree_of("big");
    (void)big.text.store(std::string(std::size_t{4} << 20, 'x'));  // longer than any arena block
    ASSERT_GT(tree_bytes(big), cache.bytes() * 2);
    cache.put("big", std::move(big));
    EXPECT_FALSE(cache.contains("big"));
    EXPECT_TRUE(cache.contains("x"));  // nothing else was dropped for it
}

TEST(TreeCache, BytesCountNodesChildListsRowsAndText) {
    tree::Tree tree = tree_of("dir");
    const std::size_t before = tree_bytes(tree);
    tree.nodes.reserve(tree.nodes.capacity() + 10);
    EXPECT_GE(tree_bytes(tree), before + 10 * sizeof(tree::Node));
    const std::size_t with_nodes = tree_bytes(tree);
    tree.nodes[0].children.reserve(tree.nodes[0].children.capacity() + 100);
    EXPECT_GE(tree_bytes(tree), with_nodes + 100 * sizeof(tree::NodeIndex));
    const std::size_t with_children = tree_bytes(tree);
    (void)tree.text.store(std::string(std::size_t{4} << 20, 'x'));
    EXPECT_GE(tree_bytes(tree), with_children + (std::size_t{4} << 20));
}

class BoundedCacheInTheApp : public fixture::AppTest {};

// The shown tree is never in the cache: with no room at all, the one left is dropped and a
// revisit lists it again, while the one on screen stays.
TEST_F(BoundedCacheInTheApp, TheShownTreeStaysAndALeftOneMayBeListedAgain) {
    app.tree_cache = TreeCache(0);
    load_snapshots({"b", "a"});
    app.handle_msg(TreeLoaded{"b", 1, lines_for({"/etc/", "/etc/hosts"})});
    move_selection(app, +1);
    app.handle_msg(TreeLoaded{"a", 2, lines_for({"/x"})});
    ASSERT_TRUE(app.tree);
    EXPECT_EQ(app.tree->snapshot_id, "a");
    EXPECT_TRUE(app.tree_cache.empty());
    move_selection(app, -1);  // back to b: listed again
    EXPECT_TRUE(std::holds_alternative<Loading>(app.files_state));
    EXPECT_EQ(app.tree_generation, 3u);

    app.tree_cache = TreeCache();  // with the normal budget, a is kept once left
    app.handle_msg(TreeLoaded{"b", 3, lines_for({"/etc/"})});
    move_selection(app, +1);
    EXPECT_TRUE(std::holds_alternative<Loading>(app.files_state));
    EXPECT_TRUE(app.tree_cache.contains("b"));
}

}  // namespace
}  // namespace cofferlens::app
