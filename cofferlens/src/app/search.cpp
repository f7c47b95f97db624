/*
 * Runs the incremental search over the shown tree. start_search remembers the selected node and
 * scroll offset, then search_key edits the query; each edit finds the matches again, returns to
 * that origin and reveals one match from there. Enter keeps the position and the query for
 * search_next, while Esc restores the origin and drops the search. All of them share the name
 * index cached in ShownTree, which follows the tree's sort order, so matches and ranks must come
 * from the same index.
 */
#include "cofferlens/src/app/search.hpp"

#include <algorithm>

#include "cofferlens/src/app/app.hpp"
#include "cofferlens/src/app/prompt_edit.hpp"
#include "cofferlens/src/tree/search.hpp"

namespace cofferlens::app {
namespace {

using termkit::core::KeyCode;
using termkit::core::Mod;

std::optional<tree::NodeIndex> selected_node(const tree::Tree& tree) {
    if (tree.selected >= tree.visible.size()) return std::nullopt;
    return tree.visible[tree.selected].node;
}

// Builds the index on first use and again whenever the tree's order differs from the one it was
// built with. A rebuild replaces the index in place, so references from an earlier call must not
// be kept across it.
const tree::NameIndex& names_of(ShownTree& shown) {
    if (!shown.names || shown.names->order() != shown.tree.order) shown.names.emplace(shown.tree);
    return *shown.names;
}

// Closes what the last match opened, newest first, so only the current match's parents stay
// open.
void close_opened(tree::Tree& tree, Search& search) {
    if (search.opened.empty()) return;
    for (const tree::NodeIndex node : search.opened) tree.nodes[node].expanded = false;
    search.opened.clear();
    tree.rebuild_visible();
}

// A node without a visible row leaves the selection as it was, so its parents have to be expanded
// first.
void select_node(tree::Tree& tree, tree::NodeIndex node) {
    if (const auto row = tree.row_of(node)) tree.selected = *row;
}

// Closing comes first because it changes the row numbers; the origin is kept as a node for the
// same reason and looked up again afterwards.
void go_to_origin(tree::Tree& tree, Search& search) {
    close_opened(tree, search);
    if (search.origin) select_node(tree, *search.origin);
    tree.offset = search.origin_offset;
}

// Finds the query again and shows the first match at or after where the search began.
void update_matches(ShownTree& shown, Search& search, bool narrowed) {
    const tree::NameIndex& names = names_of(shown);
    // Narrowing starts from the previous matches, so it is used only when a character was appended
    // to a non-empty query.
    search.matches = narrowed ? names.narrow(search.matches, search.query) : names.find(search.query);
    // Done before the empty check, so a query without matches shows the view where the search
    // began.
    go_to_origin(shown.tree, search);
    if (search.matches.empty()) return;
    // The first match at or after the origin in display order, else the first of all.
    const std::size_t from = search.origin ? names.rank(*search.origin) : 0;
    // The binary search relies on matches being in rank order. With matches at ranks 3, 8 and 12,
    // an origin at rank 5 gives 8, and an origin at rank 20 goes round to 3.
    const auto at_or_after =
        std::lower_bound(search.matches.begin(), search.matches.end(), from,
                         [&](tree::NodeIndex node, std::size_t rank) { return names.rank(node) < rank; });
    const tree::NodeIndex target = at_or_after == search.matches.end() ? search.matches.front() : *at_or_after;
    // Remembered so that the next edit or Esc can close these directories again.
    search.opened = tree::reveal(shown.tree, target);
    select_node(shown.tree, target);
}

}  // namespace

void start_search(App& app) {
    if (!app.tree || app.tree->tree.visible.empty()) {
        app.status = "no files to search";
        return;
    }
    tree::Tree& tree = app.tree->tree;
    app.focus = Focus::Files;
    names_of(*app.tree);  // built now, so typing starts at full speed
    Search search;
    search.origin = selected_node(tree);
    search.origin_offset = tree.offset;
    app.tree->search = std::move(search);
}

// The caller must make sure that a tree is shown and a search exists; both are dereferenced
// unchecked.
void search_key(App& app, const termkit::core::KeyEvent& key) {
    ShownTree& shown = *app.tree;
    Search& search = *shown.search;
    switch (key.code) {
        case KeyCode::Char: {
            if (has(key.mods, Mod::Ctrl)) {
                if (key.ch != U'u') return;
                search.query.clear();
                update_matches(shown, search, false);
                return;
            }
            // Read before the insertion: the first character needs a full find, the second can
            // narrow.
            const bool narrowed = !search.query.empty();
            std::size_t end = search.query.size();
            insert_at_cursor(search.query, end, key.ch);
            update_matches(shown, search, narrowed);
            return;
        }
        case KeyCode::Backspace: {
            // Editing happens at the end of the query only. A shorter query may match nodes the
            // longer one had excluded, so the whole tree is searched again.
            std::size_t end = search.query.size();
            erase_before_cursor(search.query, end);
            update_matches(shown, search, false);
            return;
        }
        case KeyCode::Enter:
            if (search.query.empty()) {
                shown.search.reset();
                return;
            }
            search.editing = false;
            search.opened.clear();  // kept open with the position
            app.status = std::to_string(search.matches.size()) + (search.matches.size() == 1 ? " match" : " matches") +
                         " · n/N next/previous";
            return;
        case KeyCode::Esc:
            // Has to precede the reset, which destroys the Search that holds the origin.
            go_to_origin(shown.tree, search);
            shown.search.reset();
            return;
        default: return;
    }
}

bool search_next(App& app, bool backwards) {
    if (!app.tree || !app.tree->search || app.tree->search->query.empty()) return false;
    ShownTree& shown = *app.tree;
    Search& search = *shown.search;
    // After a sort the matches are found again, in the new display order.
    const bool stale = !shown.names || shown.names->order() != shown.tree.order;
    const tree::NameIndex& names = names_of(shown);
    if (stale) search.matches = names.find(search.query);
    const auto current = selected_node(shown.tree);
    const auto next = tree::next_match(names, search.matches, current ? names.rank(*current) : 0, backwards);
    app.focus = Focus::Files;
    if (!next) {
        app.status = "no match for " + search.query;
        return true;
    }
    // The opened directories are not recorded here, so those opened by n and N stay open.
    tree::reveal(shown.tree, next->node);
    select_node(shown.tree, next->node);
    const std::string count =
        std::to_string(search.matches.size()) + (search.matches.size() == 1 ? " match" : " matches");
    app.status = next->wrapped ? count + " · search wrapped to the " + (backwards ? "bottom" : "top") : count;
    return true;
}

}  // namespace cofferlens::app
