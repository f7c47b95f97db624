// A comparison in the file pane: the markers, the greyed removed entries and the title.
#include <gtest/gtest.h>

#include "cofferlens/src/app/compare.hpp"
#include "cofferlens/src/app/keys.hpp"
#include "cofferlens/src/ui/tests/screen_fixture.hpp"
#include "termkit/core/text.hpp"

namespace cofferlens::ui {
namespace {

using fixture::node;
using fixture::Screen;
using termkit::core::Color;

constexpr std::uint8_t red = 1, green = 2, yellow = 3, blue = 4, dark_grey = 8;

class CompareScreen : public Screen {
protected:
    void SetUp() override {
        const std::vector<restic::LsLine> newer = {node("/docs", true), node("/docs/a.txt", false, 1536),
                                                   node("/docs/new.txt", false, 10), node("/keep", false, 5)};
        load_tree(newer);
        app.focus = app::Focus::Files;
        app::on_key(app, termkit::core::char_key(U'd'));
        ASSERT_TRUE(app.comparing);
        const std::vector<restic::DiffChange> diff = {{"/docs/a.txt", false, "M"},
                                                      {"/docs/new.txt", false, "+"},
                                                      {"/docs/old", true, "-"},
                                                      {"/docs/old/x", false, "-"},
                                                      {"/docs/old/y", false, "-"}};
        app.handle_msg(app::CompareDone{"b", "c", app.compare_generation,
                                        app::Comparison{tree::compare_by_diff(newer, diff), false}});
        ASSERT_TRUE(app.tree->comparison);
    }
    void TearDown() override {
        app.compare_cancel->store(true);
        Screen::TearDown();
    }
};

TEST_F(CompareScreen, MarkersInTheirColoursAndRemovedEntriesGreyed) {
    app::on_key(app, termkit::core::char_key(U'l'));
    draw_at(100, 24);
    EXPECT_EQ(column_of(0, "Files — b → c · +1 −3 M1 · by name"), 31) << row(0);
    const std::string rows[] = {"  ▾ docs/  1.5 KiB · 2 files", "−   ▸ old/  2 files", "M     a.txt  1.5 KiB",
                                "+     new.txt  10 B", "    keep  5 B"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(cells(1 + i, 31, static_cast<int>(termkit::core::display_width(rows[i]))), rows[i]) << row(1 + i);
    }
    EXPECT_EQ(fg_of(2, "−"), Color::palette(red));
    EXPECT_EQ(fg_of(2, "old/"), Color::palette(dark_grey));
    EXPECT_EQ(fg_of(1, "docs/"), Color::palette(blue));
    EXPECT_EQ(fg_of(3, "M"), Color::palette(yellow));
    EXPECT_TRUE(fg_of(3, "a.txt").is_default());
    EXPECT_EQ(fg_of(4, "+"), Color::palette(green));
}

TEST_F(CompareScreen, TheTitleKeepsBothSnapshotsAndTheCountsWhenNarrow) {
    struct Case {
        bool changed_only;
        bool from_listings;
        int width;
        std::string title;
    };
    const Case cases[] = {
        {false, false, 100, "Files — b → c · +1 −3 M1 · by name"},
        {true, false, 100, "Files — b → c · +1 −3 M1 · changed only · by name"},
        {false, true, 120, "Files — b → c · +1 −3 M1 · by size and time only · by name"},
        {true, true, 45, "b → c · +1 −3 M1 · size+time · changed only"},
        {false, false, 16, "b → c · +1 −3 M1"},
        {true, false, 15, "b→c +1 −3 M1"},
    };
    for (const Case& c : cases) {
        app.tree->comparison->changed_only = c.changed_only;
        app.tree->comparison->from_listings = c.from_listings;
        EXPECT_EQ(files_title(app, c.width), c.title) << c.width;
    }
}

}  // namespace
}  // namespace cofferlens::ui
