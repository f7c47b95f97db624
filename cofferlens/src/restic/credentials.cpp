/*
 * Masks user information in URL-like text by copying it piece by piece, one "://" at a time, and
 * builds the repository label from the result.
 */
#include "cofferlens/src/restic/credentials.hpp"

namespace cofferlens::restic {

std::string mask_credentials(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t scheme_end = text.find("://", pos);
        if (scheme_end == std::string_view::npos) break;
        const std::size_t authority = scheme_end + 3;
        const std::size_t next_scheme = text.find("://", authority);
        const std::size_t limit = next_scheme == std::string_view::npos ? text.size() : next_scheme;
        const std::string_view part = text.substr(authority, limit - authority);
        out += text.substr(pos, authority - pos);
        const std::size_t at = part.rfind('@');
        if (at == std::string_view::npos) {
            pos = authority;
            continue;
        }
        const std::size_t colon = part.substr(0, at).find(':');
        if (colon != std::string_view::npos) out += part.substr(0, colon + 1);
        out += "***";
        // Stops on the '@' itself, so the next round or the final append copies it.
        pos = authority + at;
    }
    out += text.substr(pos);
    return out;
}

std::string shown_repository(const envfile::RepositorySource& source) {
    if (!source.location) return source.origin;
    std::string text = mask_credentials(*source.location);
    if (!source.origin.empty()) text += " (" + source.origin + ")";
    return text;
}

}  // namespace cofferlens::restic
