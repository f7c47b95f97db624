// emberwick-idle-frame: what an idle dashboard costs once it has counted many distinct hosts.
// The runtime redraws at least once a second (the clock in the header); this draws the LIVE
// frame into a headless 200x50 screen after the counts changed and then again and again
// without a change, and reports the time per frame and the share of one core that one frame
// a second takes.

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/support/proc_status.hpp"
#include "emberwick/internal/tui/update.hpp"
#include "emberwick/internal/tui/view.hpp"
#include "termkit/core/buffer.hpp"
#include "termkit/elm/paint.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Microseconds per frame; with `entry`, one more request is counted before each frame.
double frameMicros(const emberwick::tui::model& m, termkit::core::Buffer& screen, int frames,
                   const emberwick::parser::LogEntry* entry = nullptr) {
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        if (entry) m.liveStats->Add(*entry);
        termkit::elm::paint(emberwick::tui::View(m), screen);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / frames;
}

}  // namespace

int main(int argc, char** argv) {
    const long hosts = argc > 1 ? std::stol(argv[1]) : 4'000'000;
    const int frames = argc > 2 ? std::stoi(argv[2]) : 200;
    auto m = emberwick::tui::initialModel(nullptr, "bench.example", "/var/log/caddy/access.log",
                                          [] { return std::chrono::system_clock::now(); });
    m.width = 200;
    m.height = 50;
    emberwick::parser::LogEntry entry;
    entry.Status = 200;
    entry.Request.RemoteIP = "10.0.0.1";
    entry.Request.URI = "/";
    for (long i = 0; i < hosts; ++i) {
        entry.Request.Host = fmt::format("host{}.example.com", i);
        m.liveStats->Add(entry);
    }
    termkit::core::Buffer screen(m.width, m.height);
    const double idle = frameMicros(m, screen, frames);
    entry.Request.Host = "host1.example.com";
    const double changed = frameMicros(m, screen, frames, &entry);
    fmt::print("{} distinct hosts counted, {} kept\n", hosts, m.liveStats->TopHosts->size());
    fmt::print("idle frame: {:.0f} us = {:.3f} % of a core at 1 frame/s; frame after a change: {:.0f} us\n", idle,
               idle / 1e6 * 100, changed);
    fmt::print("{}\n", bench::proc_status_line("VmRSS:"));
    return 0;
}
