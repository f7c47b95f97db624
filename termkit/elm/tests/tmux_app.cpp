// A small program on the framework for the tmux tests: shows its size, the last key and the
// wheel counts (a paste shows as "paste" and its text, line breaks as |); "q" quits; a tick
// counts seconds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "termkit/elm/join.hpp"
#include "termkit/elm/program.hpp"
#include "termkit/elm/style.hpp"

namespace elm = termkit::elm;

namespace {

struct Second {};

struct App {
    using Msg = elm::Messages<Second>;

    int width = 0;
    int height = 0;
    std::string last_key = "none";
    int wheel_up = 0;
    int wheel_down = 0;
    int seconds = 0;

    // Init asks for the first Second and Update asks for the next as each one arrives, so the
    // chain stops if that return is dropped.
    static elm::Cmd<Msg> tick() {
        return elm::Tick<Msg>(std::chrono::seconds(1), [](auto) { return Second{}; });
    }

    elm::Cmd<Msg> Init() { return tick(); }

    elm::Cmd<Msg> Update(Msg msg) {
        if (auto* key = std::get_if<elm::KeyMsg>(&msg)) {
            last_key = key->key;
            // last_key is already set here, so the closing line in main can name the key that
            // quit. A pasted "q" comes as a PasteMsg and does not reach this test.
            if (key->key == "q") return elm::Quit<Msg>();
        } else if (auto* mouse = std::get_if<elm::MouseMsg>(&msg)) {
            if (mouse->button == elm::MouseButton::WheelUp) ++wheel_up;
            if (mouse->button == elm::MouseButton::WheelDown) ++wheel_down;
        } else if (auto* size = std::get_if<elm::WindowSizeMsg>(&msg)) {
            width = size->width;
            height = size->height;
        } else if (auto* paste = std::get_if<elm::PasteMsg>(&msg)) {
            last_key = "paste " + paste->text;
            // Keeps a paste on the single key line of View: "q\nnext line" shows as "paste q|next
            // line".
            std::replace(last_key.begin(), last_key.end(), '\n', '|');
        } else if (std::holds_alternative<Second>(msg)) {
            ++seconds;
            return tick();
        }
        return {};
    }

    // The tmux tests search the screen for these words and for palette colours 28 and 65, so a
    // change of wording or colour here must be made there too.
    elm::StyledText View() {
        const elm::Style panel = elm::Style().border(elm::doubleBorderGlyphs()).borderForeground(28).padding(0, 1);
        const elm::StyledText body("size " + std::to_string(width) + "x" + std::to_string(height) + "\nkey " +
                                   last_key + "\nwheel up " + std::to_string(wheel_up) + " down " +
                                   std::to_string(wheel_down));
        return elm::joinVertical({elm::render(panel, body), elm::render(elm::Style().foreground(65), "bottom line")});
    }
};

}  // namespace

int main() {
    App app;
    elm::Program program(app);
    // A run ended by SIGTERM also comes back as an error, so its report is printed and the exit
    // status is 1.
    if (auto result = program.Run(); !result) {
        std::fputs(result.error().report().c_str(), stderr);
        return 1;
    }
    // Printed after Run has returned, so the line lands on the restored normal screen, where the
    // tests look for it.
    std::printf("quit cleanly after key %s\n", app.last_key.c_str());
    return 0;
}
