// The env-file picker on the headless terminal: what it shows and how its keys act.
#include <gtest/gtest.h>

#include "cofferlens/src/main/picker.hpp"
#include "termkit/core/headless_backend.hpp"
#include "tests/support/scoped_env.hpp"

namespace cofferlens::main {
namespace {

using termkit::core::char_key;
using termkit::core::Color;
using termkit::core::Event;
using termkit::core::HeadlessBackend;
using termkit::core::key;
using termkit::core::KeyCode;
using termkit::core::KeyEvent;
using termkit::core::KeyKind;
using termkit::core::Mod;
using termkit::core::MouseEvent;
using termkit::core::MouseKind;

std::vector<envfile::EnvFile> three_files() {
    return {{".a.env", {{"RESTIC_REPOSITORY", "/srv/a"}}},
            {".b/.env", {{"RESTIC_REPOSITORY", "rest:https://ann:hunter2@host/r"}}},
            {".c.env", {{"RESTIC_PASSWORD", "x"}}}};
}

// Runs the picker over a scripted input; the script ends with a final q unless it returned.
std::optional<std::size_t> pick(const std::vector<Event>& events, HeadlessBackend& backend) {
    for (const auto& e : events) backend.push_event(e);
    backend.push_event(char_key(U'q'));
    termkit::core::Terminal terminal(backend);
    auto result = run_picker(terminal, three_files());
    EXPECT_TRUE(result.has_value());
    return result.value_or(std::nullopt);
}

TEST(Picker, KeysMoveChooseAndQuit) {
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::optional<std::size_t> chosen;
    };
    const KeyEvent enter = key(KeyCode::Enter);
    const Case cases[] = {
        {"enter", {enter}, 0},
        {"down twice", {key(KeyCode::Down), char_key(U'j'), enter}, 2},
        {"down past the end", {char_key(U'j'), char_key(U'j'), char_key(U'j'), enter}, 2},
        {"up at the top", {key(KeyCode::Up), char_key(U'k'), enter}, 0},
        {"last then up", {char_key(U'G'), char_key(U'k'), enter}, 1},
        {"last then first", {char_key(U'G'), char_key(U'g'), enter}, 0},
        {"wheel",
         {MouseEvent{MouseKind::WheelDown}, MouseEvent{MouseKind::WheelDown}, MouseEvent{MouseKind::WheelUp}, enter},
         1},
        {"releases and repeats are ignored",
         {KeyEvent{KeyCode::Down, 0, 0, Mod::None, KeyKind::Release},
          KeyEvent{KeyCode::Down, 0, 0, Mod::None, KeyKind::Repeat}, enter},
         0},
        {"clicks and other keys do nothing",
         {MouseEvent{MouseKind::Press}, char_key(U'c'), char_key(U'J'), key(KeyCode::Tab), enter},
         0},
        {"ctrl+letter other than c still moves", {char_key(U'j', Mod::Ctrl), enter}, 1},
        {"q", {}, std::nullopt},
        {"esc", {key(KeyCode::Esc), enter}, std::nullopt},
        {"ctrl+c", {char_key(U'c', Mod::Ctrl), enter}, std::nullopt},
    };
    for (const auto& c : cases) {
        HeadlessBackend backend(60, 10);
        EXPECT_EQ(pick(c.events, backend), c.chosen) << c.name;
    }
}

TEST(Picker, ShowsNamesRepositoriesAndTheSelection) {
    const fixtures::ScopedEnv clean{{{"RESTIC_REPOSITORY", ""}, {"RESTIC_REPOSITORY_FILE", ""}}};
    HeadlessBackend backend(60, 10);
    pick({char_key(U'j')}, backend);
    const auto& screen = backend.screen();
    EXPECT_TRUE(screen.row_text(0).starts_with("┌Select repository──")) << screen.row_text(0);
    EXPECT_TRUE(screen.row_text(1).starts_with("│  .a.env  /srv/a ")) << screen.row_text(1);
    EXPECT_TRUE(screen.row_text(2).starts_with("│> .b/.env  rest:https://ann:***@host/r ")) << screen.row_text(2);
    EXPECT_TRUE(screen.row_text(3).starts_with("│  .c.env  (no RESTIC_REPOSITORY or RESTIC_REPOSITORY_FILE)"))
        << screen.row_text(3);
    EXPECT_TRUE(screen.row_text(9).starts_with("Enter select · q/Esc quit  ")) << screen.row_text(9);
    EXPECT_EQ(screen.cell(3, 1).pen.fg, Color::palette(3));   // name in yellow
    EXPECT_EQ(screen.cell(11, 1).pen.fg, Color::palette(7));  // repository in grey
    EXPECT_EQ(screen.cell(0, 9).pen.fg, Color::palette(8));   // hint in dark grey
    EXPECT_EQ(screen.cell(10, 2).pen.bg, Color::palette(8));  // selected row highlighted
    EXPECT_TRUE(termkit::core::has(screen.cell(10, 2).pen.attrs, termkit::core::Attr::Bold));
    EXPECT_TRUE(screen.cell(10, 1).pen.bg.is_default());
    for (int y = 0; y < 10; ++y) EXPECT_EQ(screen.row_text(y).find("hunter2"), std::string::npos);
}

TEST(Picker, LongListsScrollToKeepTheSelectionVisible) {
    std::vector<envfile::EnvFile> files;
    for (int i = 0; i < 30; ++i) files.push_back({".env" + std::to_string(100 + i), {{"A", "1"}}});
    HeadlessBackend backend(40, 6);  // 4 rows of list area minus borders: 3 rows
    backend.push_event(char_key(U'G'));
    backend.push_event(char_key(U'q'));
    termkit::core::Terminal terminal(backend);
    ASSERT_TRUE(run_picker(terminal, files).has_value());
    EXPECT_NE(backend.screen().row_text(3).find("> .env129"), std::string::npos) << backend.screen().row_text(3);
    EXPECT_NE(backend.screen().row_text(1).find(".env127"), std::string::npos);
}

}  // namespace
}  // namespace cofferlens::main
