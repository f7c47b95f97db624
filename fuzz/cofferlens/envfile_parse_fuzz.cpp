// Env-file text and the UTF-8 helpers it relies on.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cofferlens/src/envfile/parse.hpp"
#include "support/utf8.hpp"

using namespace cofferlens::envfile;
using namespace support;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string lossy = utf8_lossy(bytes);
    // The lossy conversion has to give valid UTF-8 for any bytes, and has to leave text that was
    // valid already unchanged.
    if (!is_valid_utf8(lossy)) std::abort();
    // Invalid input has done its work by now; parse is run on valid UTF-8 alone.
    if (!is_valid_utf8(bytes)) return 0;
    if (lossy != bytes) std::abort();
    for (const auto& [key, value] : parse(bytes)) {
        // The limits on white space, '=' and line breaks bind the key only; a value just has to be
        // valid UTF-8.
        if (key.empty() || trim_white_space(key) != key) std::abort();
        if (!is_valid_utf8(key) || !is_valid_utf8(value)) std::abort();
        if (key.find('=') != std::string::npos || key.find('\n') != std::string::npos) std::abort();
    }
    return 0;
}
