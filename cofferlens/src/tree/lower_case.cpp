/*
 * Names are lower-cased in one of two ways: pure ASCII is changed byte by byte, anything else is
 * decoded to code points, mapped and encoded again. The whole name is decoded before mapping
 * starts, because the form of a capital sigma depends on the characters on both sides of it.
 * is_lower_ascii lets callers skip the work and use the name itself.
 */
#include "cofferlens/src/tree/lower_case.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <vector>

#include "support/utf8.hpp"

namespace cofferlens::tree {
namespace {

constexpr utf8proc_int32_t capital_i_with_dot = 0x130;
constexpr utf8proc_int32_t capital_sigma = 0x3A3;

// The category alone is not enough: a character outside the letter categories still counts as
// cased when it has a lower or upper mapping.
bool is_cased(utf8proc_int32_t c) {
    const auto cat = utf8proc_category(c);
    return cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LL || cat == UTF8PROC_CATEGORY_LT ||
           utf8proc_tolower(c) != c || utf8proc_toupper(c) != c;
}

bool is_case_ignorable(utf8proc_int32_t c) {
    switch (utf8proc_category(c)) {
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_ME:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_SK: return true;
        default: break;
    }
    switch (c) {
        case 0x27:
        case 0x2E:
        case 0x3A:
        case 0xB7:
        case 0x2018:
        case 0x2019:
        case 0x2024:
        case 0x2027:
        case 0xFE13:
        case 0xFE52:
        case 0xFE55:
        case 0xFF07:
        case 0xFF0E:
        case 0xFF1A: return true;
        default: return false;
    }
}

// Capital sigma at the end of a word (a cased letter before it, none after it, skipping
// case-ignorable characters) lower-cases to final sigma.
bool is_final_sigma(const std::vector<utf8proc_int32_t>& cps, std::size_t at) {
    std::size_t i = at;
    bool cased_before = false;
    while (i > 0) {
        const auto c = cps[--i];
        if (is_case_ignorable(c)) continue;
        cased_before = is_cased(c);
        break;
    }
    // Without a cased letter before it, as in a name that is just a sigma, the ordinary small
    // sigma is used.
    if (!cased_before) return false;
    for (std::size_t j = at + 1; j < cps.size(); ++j) {
        if (is_case_ignorable(cps[j])) continue;
        return !is_cased(cps[j]);
    }
    // Nothing but ignorable characters followed. After "a", a sigma before "." is final, while one
    // before ".b" is not, since the loop skips the dot and meets b.
    return true;
}

}  // namespace

bool is_lower_ascii(std::string_view name) {
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80; });
}

void lower_case(std::string_view name, std::string& out) {
    // `name` must not view `out`, whose content is gone from here on.
    out.clear();
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        out.assign(name);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return;
    }
    std::vector<utf8proc_int32_t> cps;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(name.data());
    for (std::size_t pos = 0; pos < name.size();) {
        utf8proc_int32_t c = 0;
        const auto n = utf8proc_iterate(bytes + pos, static_cast<utf8proc_ssize_t>(name.size() - pos), &c);
        if (n <= 0) {
            // An undecodable byte becomes the replacement character, and moving on by one byte
            // keeps the loop advancing.
            c = 0xFFFD;
            pos += 1;
        } else {
            pos += static_cast<std::size_t>(n);
        }
        cps.push_back(c);
    }
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const auto c = cps[i];
        // utf8proc_tolower returns a single code point, so this mapping to two has to be written
        // out.
        if (c == capital_i_with_dot) {
            out += "i\xCC\x87";  // i followed by combining dot above
        } else if (c == capital_sigma && is_final_sigma(cps, i)) {
            support::append_utf8(0x3C2, out);
        } else {
            support::append_utf8(static_cast<char32_t>(utf8proc_tolower(c)), out);
        }
    }
}

}  // namespace cofferlens::tree
