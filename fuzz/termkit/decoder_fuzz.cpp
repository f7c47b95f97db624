// The input decoder on arbitrary bytes in arbitrary chunks and at arbitrary times: it never
// crashes or spins, always makes progress, and never hands the program a control character as
// text, whether in a key event or inside a paste.

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "termkit/core/decoder.hpp"
#include "termkit/core/text.hpp"

namespace {

// Names the broken property before libFuzzer records the input.
void require(bool holds, const char* broken) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", broken);
    std::abort();
}

using termkit::core::Decoder;
using namespace std::chrono_literals;

constexpr auto esc_timeout = 50ms;

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
bool is_scalar_value(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

void check(const termkit::core::Event& event) {
    using namespace termkit::core;
    if (const auto* k = std::get_if<KeyEvent>(&event)) {
        if (k->code == KeyCode::Char)
            require(!is_control(k->ch) && is_scalar_value(k->ch), "a character key is a printable scalar value");
        if (k->code == KeyCode::F) require(k->function >= 1 && k->function <= 20, "function keys are F1..F20");
    } else if (const auto* m = std::get_if<MouseEvent>(&event)) {
        require(m->x >= 0 && m->y >= 0, "mouse positions are on the screen");
    } else if (const auto* p = std::get_if<PasteEvent>(&event)) {
        // Line breaks are the one control a paste keeps; every line is clean text.
        std::string_view text = p->text;
        std::size_t start = 0;
        while (true) {
            std::size_t end = text.find('\n', start);
            require(is_clean(text.substr(start, end - start)), "pasted lines are clean");
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    Decoder decoder(esc_timeout);
    Decoder::Clock::time_point now{};
    std::size_t fed = 0, events = 0;
    auto drain = [&] {
        while (auto event = decoder.next(now)) {
            check(*event);
            // Every event consumes at least one byte: more events than bytes means a loop.
            require(++events <= fed, "no more events than bytes");
        }
        if (auto deadline = decoder.deadline()) require(*deadline > now, "a pending deadline lies ahead");
    };
    while (input.remaining_bytes() > 0) {
        auto chunk = input.ConsumeIntegralInRange<std::size_t>(1, 32);
        auto step = std::chrono::milliseconds(input.ConsumeIntegralInRange<int>(0, 120));
        if (input.ConsumeBool()) decoder.expect_cursor_report();
        std::string bytes = input.ConsumeBytesAsString(chunk);
        now += step;
        decoder.feed(bytes, now);
        fed += bytes.size();
        drain();
    }
    // Long after the last byte every unfinished sequence is resolved (an open paste excepted).
    now += esc_timeout + 1ms;
    drain();
    require(!decoder.deadline(), "nothing left unresolved");
    return 0;
}
