/*
 * Checks the errors list by rendering a model and reading back its plain text, line widths and
 * colours. The fixture fills the first history slot directly, so no loading is involved, and a
 * clock that stands still fixes ages and times. The tests then vary size, scroll offset, slot
 * state and field contents. Since each call to renderErrors works from the model as it is, a test
 * can change one field and render again.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emberwick/internal/tui/styles.hpp"
#include "emberwick/internal/tui/tests/dashboard_fixture.hpp"
#include "emberwick/internal/tui/view.hpp"
#include "termkit/core/text.hpp"

namespace emberwick::tui {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Holds the clock that the models read, so it has to outlive no render but stays the same for all
// models of a test.
class ErrorsView : public ::testing::Test {
protected:
    // The expected times, such as 12:00:00, are UTC; a local time zone would shift them.
    void SetUp() override { useUtc(); }

    // n entries, newest first, each with its index in the URI.
    model withEntries(int n, int width, int height) {
        model m = makeModel(clock, width, height);
        historyState& slot = *m.history[0];
        slot.loaded = true;
        // 65 seconds before the clock's time, which the title shows as 1m5s.
        slot.loadedAt = clock.clock()() - 65s;
        const auto base = std::chrono::floor<std::chrono::seconds>(clock.clock()());
        // Entry i is i seconds older than the first; even ones are 404 and odd ones 502, so two
        // entries are enough to cover both status colours.
        for (int i = 0; i < n; ++i)
            slot.errors.push_back({base - std::chrono::seconds(i), i % 2 ? 502 : 404, "GET", "/row" + std::to_string(i),
                                   "a.test", "10.0.0.1"});
        return m;
    }

    // Indices of the rows drawn, from their URIs.
    static std::vector<int> rowsDrawn(const model& m) {
        // std::stoi stops at the first character that is no digit, so the padding and border after
        // the URI do no harm. The URI column must be wide enough for the whole number.
        std::vector<int> rows;
        for (const auto& line : plainLines(renderErrors(m))) {
            const auto pos = line.find("/row");
            if (pos != std::string::npos) rows.push_back(std::stoi(line.substr(pos + 4)));
        }
        return rows;
    }

    ManualClock clock;
};

TEST_F(ErrorsView, RowsFillTheAreaAndThePositionIsShown) {
    struct Case {
        const char* name;
        int entries, height, offset, first, count;
        std::string position;
    };
    // The frame takes 3 rows, the panel's borders and the column heading 3 more.
    const std::vector<Case> cases = {
        {"top", 100, 40, 0, 0, 34, "1–34 of 100"},
        {"scrolled past the last page", 100, 40, 70, 66, 34, "67–100 of 100"},
        {"negative offset", 100, 40, -4, 0, 34, "1–34 of 100"},
        {"scrolled, 80x24", 100, 24, 40, 40, 18, "41–58 of 100"},
        {"short screen, far past the end", 100, 13, 500, 93, 7, "94–100 of 100"},
        {"fewer entries than rows, scrolled", 5, 40, 3, 0, 5, "1–5 of 5"},
    };
    // At height 40 there are 40 - 6 = 34 rows, so the last useful offset is 100 - 34 = 66 and an
    // offset of 70 draws from there. At height 13 there are 7 rows and 500 becomes 93. Five
    // entries fit as a whole, which leaves 0 as the only offset.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model m = withEntries(c.entries, 100, c.height);
        m.errorsScrollOffset = c.offset;
        const auto rows = rowsDrawn(m);
        // Has to stop the test on a mismatch: front() of an empty vector is undefined.
        ASSERT_EQ(static_cast<int>(rows.size()), c.count);
        EXPECT_EQ(rows.front(), c.first);
        EXPECT_THAT(plainLines(renderErrors(m)).front(), HasSubstr(c.position));
        // The height depends on the screen alone; five entries fill as many lines as a hundred.
        EXPECT_EQ(renderErrors(m).height(), c.height - 3);
    }
}

TEST_F(ErrorsView, ColumnsLineUpAndFitEveryWidth) {
    struct Case {
        int width;
        std::string time;
    };
    // At 80 columns the time drops its year to leave room for the other fields.
    for (const auto& c : std::vector<Case>{
             {80, "03-04 12:00:00 404"}, {120, "2025-03-04 12:00:00 404"}, {300, "2025-03-04 12:00:00 404"}}) {
        model m = withEntries(100, c.width, 30);
        const auto view = renderErrors(m);
        const auto lines = plainLines(view);
        EXPECT_THAT(lines[0], HasSubstr("RECENT 4xx/5xx ERRORS — 100 entries — updated 1m5s ago")) << c.width;
        const std::string& heading = lines[1];
        const std::string& row404 = lines[2];
        EXPECT_THAT(row404, HasSubstr(c.time)) << c.width;
        // These are byte offsets, comparable because the text before each column takes the same
        // number of bytes in both lines: the same border, then ASCII.
        EXPECT_EQ(heading.find("STATUS"), row404.find("404")) << c.width;
        EXPECT_EQ(heading.find("METHOD"), row404.find("GET")) << c.width;
        EXPECT_EQ(heading.find("HOST"), row404.find("a.test")) << c.width;
        EXPECT_EQ(heading.find("REMOTE IP"), row404.find("10.0.0.1")) << c.width;
        EXPECT_EQ(heading.find("URI"), row404.find("/row0")) << c.width;
        for (const auto& line : view.lines()) EXPECT_EQ(termkit::elm::lineWidth(line), c.width) << c.width;
        // fgOf needs a span holding exactly this text, so the status must be a span of its own.
        EXPECT_EQ(fgOf(view, "404"), colorWarn);
        EXPECT_EQ(fgOf(view, "502"), colorError);
    }
}

TEST_F(ErrorsView, UriTakesTheRestAndLongFieldsAreCutByWidth) {
    model m = withEntries(2, 200, 30);
    // 100 characters in all. The space expected after it shows that the URI ended by itself and
    // was not cut.
    const std::string uri = "/" + std::string(99, 'u');
    m.history[0]->errors[0].URI = uri;
    // The five wide characters take two columns each but three bytes: with the two dots, 12
    // columns in 17 bytes.
    m.history[0]->errors[1].Host = "例え.テスト." + std::string(60, 'k');
    EXPECT_THAT(renderErrors(m).plain(), HasSubstr(uri + " "));

    m.width = 80;
    const auto lines = plainLines(renderErrors(m));
    // Cut where the panel ends, marked; the wide host keeps the columns after it in place.
    EXPECT_THAT(lines[2], HasSubstr("uuu… ║"));
    EXPECT_THAT(lines[3], HasSubstr("例え.テスト.… 10.0.0.1"));
    // Measures the display width before `text`; byte offsets would differ between the ASCII
    // heading and the row with the wide host.
    const auto column = [](const std::string& line, std::string_view text) {
        return termkit::core::display_width(line.substr(0, line.find(text)));
    };
    EXPECT_EQ(column(lines[1], "REMOTE IP"), column(lines[3], "10.0.0.1"));
    EXPECT_EQ(column(lines[1], "URI"), column(lines[3], "/row1"));
}

// Walks one slot through its states in turn: untouched, loading, loaded without entries, failed.
TEST_F(ErrorsView, SlotStates) {
    model m = makeModel(clock, 100, 40);
    historyState& slot = *m.history[0];
    EXPECT_THAT(renderErrors(m).plain(), HasSubstr("No data loaded."));
    slot.loading = true;
    EXPECT_THAT(renderErrors(m).plain(), HasSubstr("▒▒ LOADING ERRORS ▒▒"));
    slot.loading = false;
    slot.loaded = true;
    EXPECT_THAT(renderErrors(m).plain(), HasSubstr("No 4xx/5xx requests found in the last 24 hours."));
    // With an entry present as well, the error must still be shown.
    slot.errors.push_back({});
    slot.err = support::Error("aggregation failed: lost");
    const auto view = renderErrors(m);
    EXPECT_THAT(view.plain(), HasSubstr("ERROR: aggregation failed: lost"));
    EXPECT_EQ(fgOf(view, "ERROR: aggregation failed: lost"), colorError);
}

// Control characters appear in caret notation: escape as ^[ and bell as ^G. The raw bytes must not
// reach the terminal, where they could set its title or shift columns.
TEST_F(ErrorsView, OutsideTextCannotBreakTheTable) {
    model m = withEntries(1, 120, 40);
    m.history[0]->errors[0].URI = "/\x1b]0;title\x07";
    m.history[0]->errors[0].Method = "G\tT";
    const std::string text = renderErrors(m).plain();
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\t'), std::string::npos);
    EXPECT_THAT(text, HasSubstr("/^[]0;title^G"));
}

TEST_F(ErrorsView, LineBreaksInFieldsStayInTheirRow) {
    model m = withEntries(2, 120, 40);
    // Taken before the fields change, as the height to compare with.
    const int cleanHeight = renderErrors(m).height();
    auto& e = m.history[0]->errors[0];
    e.URI = "/a\nb";
    e.Host = "h\nost";
    e.Method = "GE\nT";
    e.RemoteIP = "10.0.0.1\r\n";
    const auto view = renderErrors(m);
    EXPECT_EQ(view.height(), cleanHeight);
    // Line feed shows as ^J and carriage return as ^M, each two ordinary columns that count
    // towards the field's width.
    EXPECT_THAT(view.plain(), HasSubstr("GE^JT   h^Jost"));
    EXPECT_THAT(view.plain(), HasSubstr("10.0.0.1^M^J /a^Jb"));

    m.history[0]->err = support::Error("aggregation failed: awk: line 1:\nsyntax error");
    // The fresh model shows its one-line "No data loaded." box, so equal heights mean that the
    // error takes one line too.
    EXPECT_EQ(renderErrors(m).height(), renderErrors(makeModel(clock, 120, 40)).height())
        << "a remote error text is one line of its message box";
    EXPECT_THAT(renderErrors(m).plain(), HasSubstr("aggregation failed: awk: line 1:^Jsyntax error"));
}

}  // namespace
}  // namespace emberwick::tui
