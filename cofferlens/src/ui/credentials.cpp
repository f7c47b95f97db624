/*
 * Copies a location and puts *** in place of the password in front of a host, so user:pw@host
 * becomes user:***@host. Text without "://" is returned unchanged, and the search goes on after
 * each host part in case another follows.
 */
#include "cofferlens/src/ui/credentials.hpp"

#include <algorithm>

namespace cofferlens::ui {

std::string mask_credentials(std::string_view location) {
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t scheme_end = location.find("://", pos);
        if (scheme_end == std::string_view::npos) break;
        const std::size_t authority = scheme_end + 3;
        const std::size_t authority_end = std::min(location.find('/', authority), location.size());
        const std::string_view part = location.substr(authority, authority_end - authority);
        // The last '@' ends the user information, so a password holding '@' is hidden whole.
        const std::size_t at = part.rfind('@');
        // A colon counts only before the '@', so the port in host:8000 is left alone, and
        // user@host is copied as it is.
        const std::size_t colon = at == std::string_view::npos ? at : part.substr(0, at).find(':');
        out += location.substr(pos, authority - pos);
        if (colon == std::string_view::npos) {
            out += part;
        } else {
            out += part.substr(0, colon + 1);
            out += "***";
            out += part.substr(at);
        }
        pos = authority_end;
    }
    out += location.substr(pos);
    return out;
}

}  // namespace cofferlens::ui
