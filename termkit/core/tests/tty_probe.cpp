// A small full-screen program for the terminal tests: shows the last event, the size and where
// the terminal said the cursor was at start; quits on "q", and on request crashes while drawing.
// Usage: tty_probe MODE PIDFILE, where MODE is run, exact (own mode sequences), flood (a new
// screen in every frame, as fast as the terminal takes them), segv or throw; PIDFILE receives
// the pid and the tty's path. Exit status 0 after "q", 3 after a termination signal.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <variant>

#include "termkit/core/terminal.hpp"
#include "termkit/core/tty.hpp"
#include "termkit/core/tty_backend.hpp"

using namespace termkit::core;

namespace {

std::string describe(const Event& e) {
    if (auto* k = std::get_if<KeyEvent>(&e)) {
        static const char* names[] = {"Char",   "Enter",  "Esc",    "Backspace", "Tab",   "BackTab",
                                      "Up",     "Down",   "Left",   "Right",     "Home",  "End",
                                      "Insert", "Delete", "PageUp", "PageDown",  "Begin", "F"};
        std::string s = std::string("key ") + names[static_cast<int>(k->code)];
        if (k->code == KeyCode::Char && k->ch < 0x80) s += std::string(" ") + static_cast<char>(k->ch);
        if (has(k->mods, Mod::Ctrl)) s += " ctrl";
        if (has(k->mods, Mod::Alt)) s += " alt";
        return s;
    }
    if (auto* m = std::get_if<MouseEvent>(&e))
        return "mouse " + std::to_string(static_cast<int>(m->kind)) + " at " + std::to_string(m->x) + "," +
               std::to_string(m->y);
    if (auto* r = std::get_if<ResizeEvent>(&e))
        return "resize " + std::to_string(r->width) + "x" + std::to_string(r->height);
    if (auto* p = std::get_if<PasteEvent>(&e)) return "paste " + p->text;
    if (std::holds_alternative<ResumeEvent>(e)) return "resume";
    return "other";
}

void crash(const std::string& mode, int argc) {
    if (mode == "segv") {
        // An address the compiler cannot prove invalid, so the store really happens.
        volatile int* p = reinterpret_cast<volatile int*>(static_cast<std::uintptr_t>(argc) * 8);
        *p = 1;
    }
    if (mode == "throw") throw std::runtime_error("drawing failed");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tty_probe run|exact|flood|segv|throw PIDFILE\n");
        return 2;
    }
    std::string mode = argv[1];
    TtyOptions options;
    if (mode == "exact") {  // a program that chooses its own sequences and leaves raw mode first
        options.enter = "\x1b[?1049h\x1b[?1000h\x1b[?1006h";
        options.exit = "\x1b[?1049l\x1b[?1006l\x1b[?1000l";
        options.restore_termios_first = true;
    }
    auto backend = TtyBackend::open(options);
    if (!backend) {
        std::fprintf(stderr, "tty_probe: %s\n", backend.error().one_line().c_str());
        return 1;
    }
    // The reply to a cursor position request arrives through the decoder; a flood has nobody
    // who answers.
    std::string where = "none";
    if (mode != "flood") {
        auto cursor = (*backend)->cursor_position(std::chrono::seconds(2));
        if (!cursor) return 1;
        if (*cursor) where = std::to_string((*cursor)->x) + "," + std::to_string((*cursor)->y);
    }
    Terminal terminal(**backend);
    std::string last = "none";
    int frames = 0, resumes = 0;
    std::ofstream(argv[2]) << getpid() << " " << ttyname(0) << "\n";
    while (true) {
        auto drawn = terminal.draw([&](Frame& frame) {
            auto& buffer = frame.buffer();
            const Size size = buffer.size();
            buffer.set_string(0, 0, "PROBE READY " + std::to_string(size.width) + "x" + std::to_string(size.height),
                              Style{}.bold());
            buffer.set_string(0, 1, "last: " + last, Style{}.with_fg(Color::palette(3)));
            buffer.set_string(0, 2, "cursor at start: " + where, {});
            buffer.set_string(0, 3, "resumed " + std::to_string(resumes), {});
            // Every cell changes in every frame, so that a terminal that is not read fills up.
            if (mode == "flood")
                for (int y = 4; y < size.height; ++y)
                    buffer.set_string(0, y, std::string(static_cast<std::size_t>(size.width), 'a' + (frames + y) % 26),
                                      {});
        });
        if (!drawn) return 3;  // a termination signal while the terminal took no more output
        if (++frames > 1) crash(mode, argc);
        auto event = terminal.poll_event(std::chrono::milliseconds(mode == "flood" ? 0 : 500));
        if (!event) return 3;  // a termination signal: leave through the destructors
        if (*event) {
            if (auto* k = std::get_if<KeyEvent>(&**event); k && k->code == KeyCode::Char && k->ch == 'q') return 0;
            if (std::holds_alternative<ResumeEvent>(**event)) ++resumes;
            last = describe(**event);
        }
    }
}
