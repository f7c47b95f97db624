/*
 * Keeps one decoded entry waiting, so counting runs one line behind decoding.
 */
#include "emberwick/internal/parser/line_counter.hpp"

namespace emberwick::parser {

void LineCounter::hold(std::optional<LogEntry> entry) {
    // Comes before the skipped case too, so entries are counted in line order.
    Flush();
    if (!entry) {
        stats_.CountSkipped();
        if (also_) also_->CountSkipped();
        return;
    }
    stats_.Prefetch(*entry);
    if (also_) also_->Prefetch(*entry);
    held_ = std::move(entry);
}

void LineCounter::Flush() {
    if (!held_) return;
    stats_.Add(*held_);
    if (also_) also_->Add(*held_);
    held_.reset();
}

}  // namespace emberwick::parser
