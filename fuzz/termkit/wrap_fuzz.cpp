// The text wrapper, through both drawing layers, on any text and width: no wrapped line is
// wider than asked, and every elm span's width is its text's.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "termkit/core/text.hpp"
#include "termkit/elm/wrap.hpp"
#include "termkit/widgets/wrap.hpp"

namespace {

// Names the broken property before libFuzzer records the input.
void require(bool holds, const char* broken) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", broken);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int width = input.ConsumeIntegralInRange(1, 40);
    const std::string text = termkit::core::sanitize(input.ConsumeRemainingBytesAsString());

    for (const bool trim : {false, true})
        for (const auto& line : termkit::widgets::wrap_text(text, width, trim))
            require(termkit::core::display_width(line) <= width, "widgets line wider than the width");

    termkit::elm::Line line;
    line.push_back({text, {}, termkit::core::display_width(text)});
    for (const auto& wrapped : termkit::elm::wrapLine(line, width)) {
        int columns = 0;
        for (const auto& span : wrapped) {
            require(span.width == termkit::core::display_width(span.text), "elm span width is not its text's");
            columns += span.width;
        }
        require(columns <= width, "elm line wider than the limit");
    }
    return 0;
}
