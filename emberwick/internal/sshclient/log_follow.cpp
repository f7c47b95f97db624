/*
 * Turns a session's raw output into input for splitter while keeping position_ in step with the
 * bytes fed. take runs a state machine: Preamble skips output up to the marker line, Header reads
 * a line naming a file and offset, Rest feeds a counted remainder of a rotated file and returns to
 * Header, and Current feeds everything until the session ends. beginSession resets the phase but
 * not position_, midLine_ or splitter, so a line can continue across sessions.
 */
#include "emberwick/internal/sshclient/log_follow.hpp"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace emberwick::sshclient::detail {
namespace {

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        const auto end = std::min(text.find(' '), text.size());
        out.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return out;
}

// from_chars stops at the first character it cannot use, so the end is compared as well: "12x" is
// refused, like an empty text or a value over 64 bits.
std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::string withThousands(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // For 1234567, i is 4 and then 1, giving 1234,567 and 1,234,567; i is signed because the next
    // step goes below zero.
    for (auto i = static_cast<std::ptrdiff_t>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

}  // namespace

support::Result<void> LogFollow::take(std::string_view bytes) {
    while (!bytes.empty()) {
        switch (phase_) {
            case Phase::Preamble: {
                const auto lf = bytes.find('\n');
                const auto piece = bytes.substr(0, lf);
                preambleSize_ += piece.size() + 1;
                if (preambleSize_ > kMaxPreamble) return support::fail("the remote follow did not start");
                // Keeps at most kMaxHeader + 1 = 129 bytes of a line, so a long one uses little
                // memory and cannot be cut down to equal the marker.
                header_.append(piece.substr(0, kMaxHeader + 1 - std::min(kMaxHeader + 1, header_.size())));
                if (lf == std::string_view::npos) return {};
                bytes.remove_prefix(lf + 1);
                if (std::exchange(header_, {}) == "@script") phase_ = Phase::Header;
                break;
            }
            case Phase::Header: {
                const auto lf = bytes.find('\n');
                header_.append(bytes.substr(0, lf));
                if (header_.size() > kMaxHeader) return support::fail("the remote follow wrote no position");
                if (lf == std::string_view::npos) return {};
                bytes.remove_prefix(lf + 1);
                if (auto ok = takeHeader(std::exchange(header_, {})); !ok) return ok;
                break;
            }
            case Phase::Rest: {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(rest_, bytes.size()));
                feed(bytes.substr(0, n));
                bytes.remove_prefix(n);
                rest_ -= n;
                if (rest_ == 0) endOfFile();
                break;
            }
            case Phase::Current: feed(bytes); return {};
        }
    }
    return {};
}

support::Result<void> LogFollow::takeHeader(std::string_view header) {
    const auto parts = words(header);
    const auto offset = parts.size() >= 3 ? number(parts[2]) : std::nullopt;
    if (parts.size() < 3 || !number(parts[1]) || !offset) return support::fail("the remote follow wrote no position");
    const std::string inode(parts[1]);
    if (parts[0] == "@file" && parts.size() <= 4) {
        // The current log: another file than before starts a line of its own.
        if (position_ && position_->inode != inode && midLine_) endOfFile();
        position_ = LogPosition{inode, *offset, parts.size() == 4 ? std::string(parts[3]) : std::string()};
        // endOfFile above may have set the phase to Header, so this has to come after it.
        phase_ = Phase::Current;
        return {};
    }
    const std::string signature = position_ ? position_->signature : std::string();
    if (parts[0] == "@gone" && parts.size() == 3) {
        reportGone(*offset);
        position_ = LogPosition{inode, *offset, signature};
        endOfFile();
        return {};
    }
    const auto rest = parts.size() == 4 ? number(parts[3]) : std::nullopt;
    if (parts[0] != "@rest" || !rest) return support::fail("the remote follow wrote no position");
    position_ = LogPosition{inode, *offset, signature};
    rest_ = *rest;
    phase_ = Phase::Rest;
    if (rest_ == 0) endOfFile();
    return {};
}

void LogFollow::feed(std::string_view bytes) {
    if (bytes.empty()) return;
    splitter.append(bytes);
    // position_ is set here because Rest and Current are entered only after takeHeader has filled
    // it.
    position_->offset += bytes.size();
    midLine_ = bytes.back() != '\n';
}

void LogFollow::endOfFile() {
    // Goes straight to splitter, not through feed: this line feed is not in the file and must not
    // move the offset.
    if (midLine_) splitter.append("\n");
    midLine_ = false;
    phase_ = Phase::Header;
}

void LogFollow::reportGone(std::uint64_t offset) {
    std::string gap;
    // With 5000 bytes at rotation and an offset of 3800, the text says 1,200 bytes; without a
    // larger known size only the offset can be given.
    if (rotatedSize_ && *rotatedSize_ > offset) {
        gap = withThousands(*rotatedSize_ - offset) + " bytes of the rotated log could not be read: it is gone";
    } else {
        gap = "the rotated log is gone: what it held after byte " + withThousands(offset) + " could not be read";
    }
    target.status->update([&](StreamHealth& health) { health.gap = std::move(gap); });
}

}  // namespace emberwick::sshclient::detail
