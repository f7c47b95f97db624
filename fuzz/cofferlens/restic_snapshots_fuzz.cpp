// The output of `restic snapshots --json`.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cofferlens/src/restic/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto list = cofferlens::restic::parse_snapshots(text);
    // Arbitrary text may well be refused, but the refusal has to come with a message that is not
    // empty.
    if (!list && list.error().message().empty()) std::abort();
    return 0;
}
