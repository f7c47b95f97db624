#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emberwick/internal/tui/styles.hpp"
#include "emberwick/internal/tui/tests/dashboard_fixture.hpp"
#include "emberwick/internal/tui/view.hpp"

namespace emberwick::tui {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

class ErrorsView : public ::testing::Test {
protected:
    void SetUp() override { useUtc(); }

    // n entries, newest first, each with its index in the URI.
    model withEntries(int n, int width, int height) {
        model m = makeModel(clock, width, height);
        historyState& slot = *m.history[0];
        slot.loaded = true;
        slot.loadedAt = clock.clock()() - 65s;
        const auto base = std::chrono::floor<std::chrono::seconds>(clock.clock()());
        for (int i = 0; i < n; ++i)
            slot.errors.push_back({base - std::chrono::seconds(i), i % 2 ? 502 : 404, "GET", "/row" + std::to_string(i),
                                   "a.test", "10.0.0.1"});
        return m;
    }

    // Indices of the rows drawn, from their URIs.
    static std::vector<int> rowsDrawn(const model& m) {
        std::vector<int> rows;
        for (const auto& line : plainLines(renderErrors(m))) {
            const auto pos = line.find("/row");
            if (pos != std::string::npos) rows.push_back(std::stoi(line.substr(pos + 4)));
        }
        return rows;
    }

    ManualClock clock;
};

TEST_F(ErrorsView, VisibleRowsFollowHeightAndOffsetIsClamped) {
    struct Case {
        const char* name;
        int entries, height, offset, first, count;
    };
    const std::vector<Case> cases = {
        {"top", 100, 40, 0, 0, 30},
        {"scrolled to the last page", 100, 40, 70, 70, 30},
        {"scrolled past the end", 100, 40, 95, 70, 30},
        {"negative offset", 100, 40, -4, 0, 30},
        {"short screen", 100, 13, 0, 0, 3},
        {"no height: three rows", 100, 0, 50, 50, 3},
        {"short screen, far past the end", 100, 13, 500, 97, 3},
        {"fewer entries than rows", 5, 40, 0, 0, 5},
        {"fewer entries than rows, scrolled", 5, 40, 3, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model m = withEntries(c.entries, 100, c.height);
        m.errorsScrollOffset = c.offset;
        const auto rows = rowsDrawn(m);
        ASSERT_EQ(static_cast<int>(rows.size()), c.count);
        EXPECT_EQ(rows.front(), c.first);
        EXPECT_EQ(m.errorsScrollOffset, c.offset) << "the clamp is for drawing only";
    }
}

TEST_F(ErrorsView, HeaderCountsAllEntriesAndColumnsLineUp) {
    model m = withEntries(100, 120, 13);
    const auto view = renderErrors(m);
    const auto lines = plainLines(view);
    EXPECT_THAT(lines[1], HasSubstr("RECENT 4xx/5xx ERRORS — 100 entries — updated 1m5s ago"));
    const std::string& heading = lines[3];
    const std::string& row404 = lines[4];
    const std::string& row502 = lines[5];
    EXPECT_THAT(row404, HasSubstr("2025-03-04 12:00:00 404     GET     a.test"));
    EXPECT_THAT(row502, HasSubstr("2025-03-04 11:59:59 502     GET"));
    for (const char* column : {"STATUS", "METHOD", "HOST", "REMOTE IP", "URI"}) {
        EXPECT_NE(heading.find(column), std::string::npos) << column;
    }
    EXPECT_EQ(heading.find("METHOD"), row404.find("GET"));
    EXPECT_EQ(heading.find("HOST"), row404.find("a.test"));
    EXPECT_EQ(heading.find("REMOTE IP"), row404.find("10.0.0.1"));
    EXPECT_EQ(heading.find("URI"), row404.find("/row0"));
    EXPECT_EQ(fgOf(view, "404"), colorWarn);
    EXPECT_EQ(fgOf(view, "502"), colorError);
    EXPECT_EQ(fgOf(view, "GET"), std::nullopt);
    for (const auto& line : lines) EXPECT_EQ(termkit::elm::StyledText(line).width(), 118);
}

TEST_F(ErrorsView, UriAndHostAreShortened) {
    struct Case {
        int width;
        std::size_t uriLength;
        bool shortened;
    };
    // URI limit = width - 91, at least 20; URIs are cut to limit - 1 columns.
    const std::vector<Case> cases = {
        {120, 28, false}, {120, 29, true}, {100, 19, false}, {100, 20, true}, {0, 20, true}};
    for (const auto& c : cases) {
        model m = withEntries(1, c.width, 40);
        m.history[0]->errors[0].URI = "/" + std::string(c.uriLength - 1, 'u');
        const std::string text = renderErrors(m).plain();
        const std::size_t limit = static_cast<std::size_t>(std::max(20, c.width - 91));
        if (c.shortened) {
            EXPECT_THAT(text, HasSubstr("/" + std::string(limit - 3, 'u') + "…")) << c.width << "/" << c.uriLength;
        } else {
            EXPECT_THAT(text, HasSubstr(m.history[0]->errors[0].URI + " ")) << c.width << "/" << c.uriLength;
        }
    }
    model m = withEntries(2, 120, 40);
    m.history[0]->errors[0].Host = std::string(27, 'h');
    m.history[0]->errors[1].Host = std::string(28, 'k');
    const std::string text = renderErrors(m).plain();
    EXPECT_THAT(text, HasSubstr(std::string(27, 'h') + "  10.0.0.1"));
    EXPECT_THAT(text, HasSubstr(std::string(26, 'k') + "…  10.0.0.1"));
}

TEST_F(ErrorsView, SlotStates) {
    model m = makeModel(clock, 100, 40);
    historyState& slot = *m.history[0];
    EXPECT_THAT(renderErrors(m).plain(), HasSubstr("No data loaded."));
    slot.loading = true;
    EXPECT_THAT(renderErrors(m).plain(), HasSubstr("▒▒ LOADING ERRORS ▒▒"));
    slot.loading = false;
    slot.loaded = true;
    EXPECT_THAT(renderErrors(m).plain(), HasSubstr("No 4xx/5xx requests found in the last 24 hours."));
    slot.errors.push_back({});
    slot.err = support::Error("aggregation failed: lost");
    const auto view = renderErrors(m);
    EXPECT_THAT(view.plain(), HasSubstr("ERROR: aggregation failed: lost"));
    EXPECT_EQ(fgOf(view, "ERROR: aggregation failed: lost"), colorError);
}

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
    const int cleanHeight = renderErrors(m).height();
    auto& e = m.history[0]->errors[0];
    e.URI = "/a\nb";
    e.Host = "h\nost";
    e.Method = "GE\nT";
    e.RemoteIP = "10.0.0.1\r\n";
    const auto view = renderErrors(m);
    EXPECT_EQ(view.height(), cleanHeight);
    EXPECT_THAT(view.plain(), HasSubstr("GE^JT   h^Jost"));
    EXPECT_THAT(view.plain(), HasSubstr("10.0.0.1^M^J     /a^Jb"));

    m.history[0]->err = support::Error("aggregation failed: awk: line 1:\nsyntax error");
    EXPECT_EQ(renderErrors(m).height(), renderErrors(makeModel(clock, 120, 40)).height())
        << "a remote error text is one line of its message box";
    EXPECT_THAT(renderErrors(m).plain(), HasSubstr("aggregation failed: awk: line 1:^Jsyntax error"));
}

}  // namespace
}  // namespace emberwick::tui
