// A repository location (or an error text quoting one) with a password in its URL: masking
// must leave none of the password's bytes where they were. The input is split into the text
// before the URL, the scheme, the user, the password and the rest, at the first four 0 bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cofferlens/src/restic/credentials.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (parts.size() < 4) {
        const std::size_t zero = input.find('\0', start);
        if (zero == std::string_view::npos) return 0;
        parts.push_back(input.substr(start, zero - start));
        start = zero + 1;
    }
    const std::string_view before = parts[0], scheme = parts[1], user = parts[2], password = parts[3];
    const std::string_view rest = input.substr(start);
    // The shapes a URL's user part has: the user has no ':' or '@', nothing after the '@'
    // has an '@' or "://", and the password has no "://". An empty user stands for a token
    // alone ("scheme://TOKEN@rest"), which has no ':' either.
    if (password.find("://") != std::string_view::npos || scheme.find("://") != std::string_view::npos) return 0;
    if (user.find_first_of(":@") != std::string_view::npos) return 0;
    if (user.empty() && password.find(':') != std::string_view::npos) return 0;  // a token has no ':'

    if (rest.find('@') != std::string_view::npos || rest.find("://") != std::string_view::npos) return 0;
    const std::string user_part = user.empty() ? "" : std::string(user) + ":";
    const std::string head = std::string(before) + std::string(scheme);
    const std::string text = head + "://" + user_part + std::string(password) + "@" + std::string(rest);
    if (text.find("://", head.size() + 1) != head.size()) return 0;  // "user:" + "//…" makes a second one

    // Whatever comes before the URL is masked on its own; in the URL only the password (or the
    // token) is replaced, whatever bytes it holds.
    const std::string expected =
        cofferlens::restic::mask_credentials(head) + "://" + user_part + "***@" + std::string(rest);
    if (cofferlens::restic::mask_credentials(text) != expected) std::abort();
    return 0;
}
