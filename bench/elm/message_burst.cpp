// Frames drawn and bytes written while a burst of messages arrives: N messages (default
// 100,000) sent evenly over S seconds (default 1) to a dashboard-like program on a headless
// 200x50 terminal. Usage: termkit-elm-burst [messages] [seconds]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "termkit/core/headless_backend.hpp"
#include "termkit/elm/join.hpp"
#include "termkit/elm/program.hpp"
#include "termkit/elm/style.hpp"

namespace elm = termkit::elm;
using Clock = std::chrono::steady_clock;

namespace {

// One message of the burst. Update divides status by 100 to pick a slot in by_class, so status has
// to stay between 0 and 599.
struct Request {
    long long bytes = 0;
    int status = 200;
};

struct Dashboard {
    using Msg = elm::Messages<Request>;

    long long requests = 0;
    long long bytes = 0;
    // Indexed by the first digit of the status: 404 / 100 = 4 counts in slot 4. View shows slots
    // 2, 4 and 5.
    long long by_class[6] = {};
    int views = 0;

    elm::Cmd<Msg> Init() { return {}; }
    // Counts a Request, or ends the program on "q", the key the producer in main pushes once it
    // has seen the last number on screen. Other messages leave the model as it is.
    elm::Cmd<Msg> Update(Msg msg) {
        if (auto* r = std::get_if<Request>(&msg)) {
            ++requests;
            bytes += r->bytes;
            ++by_class[r->status / 100];
        } else if (auto* key = std::get_if<elm::KeyMsg>(&msg); key && key->key == "q") {
            return elm::Quit<Msg>();
        }
        return {};
    }
    elm::StyledText View() {
        // Main reads this count after the run to tell how many messages shared a view.
        ++views;
        const elm::Style panel = elm::Style().border(elm::doubleBorderGlyphs()).borderForeground(28).padding(0, 1);
        const elm::Style label = elm::Style().bold().foreground(40);
        const elm::Style value = elm::Style().foreground(40);
        const auto row = [&](const std::string& name, long long n) {
            return elm::StyledText(name) + elm::render(value, std::to_string(n));
        };
        // The average is given as 0 until a request has arrived, which keeps the first view from
        // dividing by zero.
        const elm::StyledText live = elm::render(
            panel,
            elm::joinVertical({elm::render(label, "LIVE STATS"), elm::StyledText(), row("Requests  : ", requests),
                               row("Transfer  : ", bytes), row("Avg size  : ", requests ? bytes / requests : 0)}));
        const elm::StyledText codes = elm::render(
            panel, elm::joinVertical({elm::render(label, "STATUS CODES"), elm::StyledText(), row("2xx : ", by_class[2]),
                                      row("4xx : ", by_class[4]), row("5xx : ", by_class[5])}));
        // The producer in main looks for the "REQ: " text in row 0 of the terminal, so this header
        // must stay the topmost block and keep its label and number next to each other.
        const elm::StyledText header = elm::render(
            elm::Style().border(elm::doubleBorderGlyphs(), {false, false, true, false}).borderForeground(28).width(200),
            elm::render(label, "HOST: ") + elm::StyledText("bench.example") + elm::render(label, "  REQ: ") +
                elm::render(value, std::to_string(requests)));
        return elm::joinVertical({header, elm::joinHorizontal({live, codes})});
    }
};

}  // namespace

int main(int argc, char** argv) {
    const long messages = argc > 1 ? std::atol(argv[1]) : 100'000;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 1.0;
    termkit::core::HeadlessBackend terminal(200, 50);
    Dashboard model;
    elm::ProgramOptions options;
    options.backend = &terminal;
    elm::Program program(model, options);

    // The count rises by one per request and ends at this number, so the text appears once the
    // last message has been applied and drawn. With 100000 messages a header showing "REQ: 10000"
    // does not match yet.
    const std::string last = "REQ: " + std::to_string(messages);
    Clock::time_point start;
    Clock::time_point shown;
    std::size_t first_frame_bytes = 0;
    int writes_when_shown = 0;
    std::size_t bytes_when_shown = 0;
    // Runs beside program.Run(), which keeps the main thread busy. It fills in the variables
    // declared above, and main reads them after joining it, so they need no lock.
    std::jthread producer([&] {
        // Wait for the first frame, so the figures are those of the burst alone.
        while (terminal.writes() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Size of the first full frame, subtracted later so that the burst's byte count starts
        // from zero.
        first_frame_bytes = terminal.bytes();
        start = Clock::now();
        // Time between two messages: 1 s / 100,000 = 10 us with the defaults.
        const auto step = std::chrono::duration<double>(seconds) / static_cast<double>(messages);
        for (long i = 0; i < messages; ++i) {
            // Sleeping once per 100 messages (each 1 ms with the defaults) avoids sleeps too short
            // for the system to keep. The wake-up time is computed from start, so a late wake-up
            // does not delay the batches after it.
            if (i % 100 == 0)
                std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(step * i));
            // The test for 50 comes first because multiples of 50 are also multiples of 10: i = 50
            // gives 500, i = 10 gives 404, i = 11 gives 200. That makes 2 % 500, 8 % 404 and 90 %
            // 200.
            program.Send(Request{1000 + i % 5000, i % 50 == 0 ? 500 : i % 10 == 0 ? 404 : 200});
        }
        while (terminal.row_text(0).find(last) == std::string::npos)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        shown = Clock::now();
        // Taken before quitting: releasing the terminal writes once more (the cursor).
        writes_when_shown = terminal.writes();
        bytes_when_shown = terminal.bytes();
        terminal.push_event(termkit::core::char_key(U'q'));
    });
    if (auto result = program.Run(); !result) {
        std::fprintf(stderr, "%s", result.error().report().c_str());
        return 1;
    }
    // Must come before the figures are read, since the producer wrote them on its own thread.
    producer.join();

    const double elapsed = std::chrono::duration<double>(shown - start).count();
    // Takes off the first frame, which was written before the burst began.
    const std::size_t frames = static_cast<std::size_t>(writes_when_shown) - 1;
    const std::size_t bytes = bytes_when_shown - first_frame_bytes;
    std::printf("messages applied  %lld of %ld, the last one on screen after %.3f s\n", model.requests, messages,
                elapsed);
    std::printf("views             %d during the burst\n", model.views - 1);
    std::printf("frames written    %zu during the burst (%.1f per second)\n", frames,
                static_cast<double>(frames) / elapsed);
    std::printf("bytes written     %zu during the burst (%.0f per frame); first full frame %zu\n", bytes,
                frames ? static_cast<double>(bytes) / static_cast<double>(frames) : 0.0, first_frame_bytes);
    // A lost message makes the exit status 1, so a script can notice it.
    return model.requests == messages ? 0 : 1;
}
