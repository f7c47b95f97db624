#include "cofferlens/src/restic/line_splitter.hpp"

namespace cofferlens::restic {

std::optional<std::string_view> LineSplitter::next(bool at_end) {
    const std::size_t nl = pending_.find('\n', pos_);
    if (nl == std::string::npos && (!at_end || pos_ == pending_.size())) {
        // Returned lines are done with: drop them so the buffer holds only the partial line.
        pending_.erase(0, pos_);
        pos_ = 0;
        return std::nullopt;
    }
    std::string_view line(pending_);
    if (nl == std::string::npos) {
        line = line.substr(pos_);
        pos_ = pending_.size();
        return line;
    }
    line = line.substr(pos_, nl - pos_);
    pos_ = nl + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

}  // namespace cofferlens::restic
