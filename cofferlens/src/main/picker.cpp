#include "cofferlens/src/main/picker.hpp"

#include <algorithm>
#include <chrono>

#include "cofferlens/src/envfile/repository.hpp"
#include "cofferlens/src/restic/credentials.hpp"
#include "termkit/widgets/layout.hpp"
#include "termkit/widgets/list.hpp"
#include "termkit/widgets/paragraph.hpp"

namespace cofferlens::main {
namespace {

using namespace termkit;
using core::Color;
using core::KeyCode;
using core::Style;

Style fg(std::uint8_t index) { return Style{}.with_fg(Color::palette(index)); }

enum class Action { None, Choose, Quit, Up, Down, First, Last };

Action action_for(const core::Event& event) {
    if (const auto* mouse = std::get_if<core::MouseEvent>(&event)) {
        if (mouse->kind == core::MouseKind::WheelDown) return Action::Down;
        if (mouse->kind == core::MouseKind::WheelUp) return Action::Up;
        return Action::None;
    }
    const auto* key = std::get_if<core::KeyEvent>(&event);
    if (key == nullptr || key->kind != core::KeyKind::Press) return Action::None;
    switch (key->code) {
        case KeyCode::Enter: return Action::Choose;
        case KeyCode::Esc: return Action::Quit;
        case KeyCode::Up: return Action::Up;
        case KeyCode::Down: return Action::Down;
        case KeyCode::Char: break;
        default: return Action::None;
    }
    switch (key->ch) {
        case U'c': return has(key->mods, core::Mod::Ctrl) ? Action::Quit : Action::None;
        case U'q': return Action::Quit;
        case U'k': return Action::Up;
        case U'j': return Action::Down;
        case U'g': return Action::First;
        case U'G': return Action::Last;
        default: return Action::None;
    }
}

// The list widget keeps `state`'s selected row in view.
void draw_picker(core::Frame& frame, const std::vector<envfile::EnvFile>& files,
                 const std::vector<std::string>& repositories, widgets::ListState& state) {
    using namespace widgets;
    const auto rows = Layout::vertical({Constraint::min(3), Constraint::length(1)}).split(frame.area());
    std::vector<ListItem> items;
    items.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        items.emplace_back(
            Line(std::vector<Span>{Span(files[i].name, fg(3)), Span("  "), Span(repositories[i], fg(7))}));
    }
    const Block block = Block().borders(Borders::All).border_type(BorderType::Plain).title(Line("Select repository"));
    frame.render_stateful_widget(List(std::move(items))
                                     .block(block)
                                     .highlight_style(Style{}.with_bg(Color::palette(8)).bold())
                                     .highlight_symbol("> "),
                                 rows[0], state);
    frame.render_widget(Paragraph(Text("Enter select · q/Esc quit", fg(8))), rows[1]);
}

}  // namespace

support::Result<std::optional<std::size_t>> run_picker(core::Terminal& terminal,
                                                       const std::vector<envfile::EnvFile>& files,
                                                       std::size_t selected) {
    // Worked out once: a repository file is read for each.
    const envfile::Vars inherited = envfile::inherited_repository_vars();
    std::vector<std::string> repositories;
    repositories.reserve(files.size());
    for (const auto& file : files) {
        repositories.push_back(restic::shown_repository(envfile::repository_source(file.vars, inherited)));
    }
    selected = std::min(selected, files.size() - 1);
    widgets::ListState state;
    while (true) {
        state.select(selected);
        if (auto drawn = terminal.draw([&](core::Frame& frame) { draw_picker(frame, files, repositories, state); });
            !drawn) {
            return std::unexpected(drawn.error());
        }
        auto event = terminal.poll_event(std::chrono::milliseconds(200));
        if (!event) return std::unexpected(event.error());
        if (!*event) continue;
        switch (action_for(**event)) {
            case Action::Choose: return selected;
            case Action::Quit: return std::nullopt;
            case Action::Up:
                if (selected > 0) --selected;
                break;
            case Action::Down:
                if (selected + 1 < files.size()) ++selected;
                break;
            case Action::First: selected = 0; break;
            case Action::Last: selected = files.size() - 1; break;
            case Action::None: break;
        }
    }
}

}  // namespace cofferlens::main
