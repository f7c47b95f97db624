/*
 * Finds a terminal type's compiled entry and picks one number out of it. Directories are tried in
 * order, each with two subdirectory spellings; the first file that can be read is decoded by
 * stepping over its variable-length sections to the wanted slot. Every failure along the way, from
 * an odd name to a short file, ends as an empty optional rather than an error.
 */
#include "termkit/core/terminfo.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace termkit::core {
namespace {

// Compiled entries are a few KiB; a larger file is not one.
constexpr std::size_t max_entry_size = 64 * 1024;
constexpr int colors_index = 13;  // position of `colors` among the numeric capabilities
constexpr int legacy_magic = 0432;
constexpr int extended_magic = 01036;  // 32-bit numbers

std::optional<std::string> read_entry(const std::filesystem::path& path) {
    // The error_code overload keeps a missing or forbidden path from throwing; it just counts as
    // no entry.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    // The extra byte reveals an oversized file: reading more than the limit means rejection,
    // without asking for the file's size first.
    std::string bytes(max_entry_size + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n > max_entry_size) return std::nullopt;
    bytes.resize(n);
    return bytes;
}

// The sign matters: bytes FF FF become -1, which marks an absent value. Neither this nor le32
// checks bounds, so callers must know that the bytes exist.
int le16(std::string_view bytes, std::size_t at) {
    const auto lo = static_cast<std::uint8_t>(bytes[at]), hi = static_cast<std::uint8_t>(bytes[at + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
}

std::int32_t le32(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(v);
}

// The header is six 16-bit numbers, followed by names, booleans and then numbers. With 20 bytes of
// names and 37 booleans the numbers would start at 12 + 57 = 69, padded to 70; slot 13 is then at
// 96 with 2-byte numbers or at 122 with 4-byte ones.
std::optional<int> colors_of(std::string_view entry) {
    if (entry.size() < 12) return std::nullopt;
    const int magic = le16(entry, 0);
    if (magic != legacy_magic && magic != extended_magic) return std::nullopt;
    const int names = le16(entry, 2), bools = le16(entry, 4), numbers = le16(entry, 6);
    // Trailing capabilities can be left out of an entry, so a count of 13 or less means that slot
    // 13 is not stored.
    if (names < 0 || bools < 0 || numbers <= colors_index) return std::nullopt;
    std::size_t at = 12 + static_cast<std::size_t>(names) + static_cast<std::size_t>(bools);
    at += at % 2;  // numbers start on an even byte
    const std::size_t size = magic == extended_magic ? 4 : 2;
    at += colors_index * size;
    // The section sizes come from the file itself, so the slot is checked against the real length
    // before it is read.
    if (at + size > entry.size()) return std::nullopt;
    const std::int32_t colors = size == 4 ? le32(entry, at) : le16(entry, at);
    if (colors <= 0) return std::nullopt;
    return static_cast<int>(colors);
}

}  // namespace

std::vector<std::filesystem::path> terminfo_directories() {
    std::vector<std::filesystem::path> dirs;
    if (const char* own = std::getenv("TERMINFO"); own && *own) dirs.emplace_back(own);
    if (const char* home = std::getenv("HOME"); home && *home)
        dirs.push_back(std::filesystem::path(home) / ".terminfo");
    if (const char* list = std::getenv("TERMINFO_DIRS"); list && *list) {
        std::string_view rest = list;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            // Empty elements are skipped: "/a::/b" adds /a and /b. For the last element colon is
            // npos, and substr then takes all that is left.
            if (const auto dir = rest.substr(0, colon); !dir.empty()) dirs.emplace_back(dir);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* system : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) dirs.emplace_back(system);
    return dirs;
}

std::optional<int> terminfo_colors(std::string_view term, const std::vector<std::filesystem::path>& dirs) {
    // A name with a slash or a leading dot would leave the database.
    if (term.empty() || term.find('/') != std::string_view::npos || term.front() == '.') return std::nullopt;
    char hex[3];
    // The cast keeps a byte above 0x7F from being sign-extended, so the result is two digits and
    // fits the buffer: 'x' gives "78".
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term.front()));
    for (const auto& dir : dirs) {
        // Debian and most systems file entries under their first letter, macOS under its hex code.
        for (const std::string& sub : {std::string(1, term.front()), std::string(hex)}) {
            // The first readable entry decides, even when it yields no colours; later directories
            // are tried only while no file can be read.
            if (auto entry = read_entry(dir / sub / std::string(term))) return colors_of(*entry);
        }
    }
    return std::nullopt;
}

}  // namespace termkit::core
