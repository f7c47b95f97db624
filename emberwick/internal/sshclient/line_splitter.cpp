/*
 * Cuts lines out of one growing buffer. append adds bytes behind what is still unread, and next
 * hands out a copy of one line per call, moving start_ forward and remembering in scanned_ how far
 * it has already searched. Once finish has been called, next also gives out an unterminated rest.
 * When a line outgrows the limit before its line feed arrives, next sets discarding_ and append
 * then drops bytes through that line feed.
 */
#include "emberwick/internal/sshclient/line_splitter.hpp"

namespace emberwick::sshclient {
namespace {

std::string withoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::string(line);
}

}  // namespace

LineSplitter::LineSplitter(std::size_t maxLine) : maxLine_(maxLine) { buffer_.reserve(kInitialBuffer); }

void LineSplitter::append(std::string_view bytes) {
    if (discarding_) {
        const auto lf = bytes.find('\n');
        if (lf == std::string_view::npos) return;
        discarding_ = false;
        bytes.remove_prefix(lf + 1);
    }
    // scanned_ counts from start_, so it stays right when the buffer is cleared or its tail moved.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ >= buffer_.size() / 2 && start_ > 0) {
        // Moving the unfinished tail to the front keeps the buffer from growing with the stream.
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<std::string> LineSplitter::next() {
    while (true) {
        if (scanned_ == 0) {
            while (start_ < buffer_.size() && buffer_[start_] == '\0') ++start_;
        }
        const std::string_view pending = std::string_view(buffer_).substr(start_);
        const auto lf = pending.find('\n', scanned_);
        // The limit includes the line feed: with maxLine_ 4, "abc" plus line feed (lf 3) comes out
        // and "abcd" plus line feed (lf 4) is skipped.
        if (lf != std::string_view::npos && lf < maxLine_) {
            start_ += lf + 1;
            scanned_ = 0;
            return withoutCarriageReturn(pending.substr(0, lf));
        }
        if (pending.size() >= maxLine_) {
            ++skipped_;
            scanned_ = 0;
            if (lf != std::string_view::npos) {
                start_ += lf + 1;
                continue;
            }
            // The rest of the line is dropped as it arrives; the buffer goes back to its size.
            discarding_ = !finished_;
            buffer_.clear();
            buffer_.shrink_to_fit();
            buffer_.reserve(kInitialBuffer);
            start_ = 0;
            return std::nullopt;
        }
        scanned_ = pending.size();
        if (finished_ && !pending.empty()) {
            start_ = buffer_.size();
            scanned_ = 0;
            return withoutCarriageReturn(pending);
        }
        return std::nullopt;
    }
}

}  // namespace emberwick::sshclient
