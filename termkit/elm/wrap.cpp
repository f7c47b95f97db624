#include "termkit/elm/wrap.hpp"

#include <string_view>

#include "termkit/core/text.hpp"

namespace termkit::elm {
namespace {

struct Piece {
    std::string_view text;
    int width;
    const SpanStyle* style;
};

struct Run {
    std::vector<Piece> pieces;
    int width = 0;
    void add(const Piece& piece) {
        pieces.push_back(piece);
        width += piece.width;
    }
    void add(const Run& other) {
        pieces.insert(pieces.end(), other.pieces.begin(), other.pieces.end());
        width += other.width;
    }
    void clear() { *this = {}; }
};

Line toLine(const Run& run) {
    Line line;
    for (const auto& piece : run.pieces) {
        if (!line.empty() && line.back().style == *piece.style) {
            line.back().text += piece.text;
            line.back().width += piece.width;
        } else {
            line.push_back({std::string(piece.text), *piece.style, piece.width});
        }
    }
    return line;
}

class Wrapper {
public:
    explicit Wrapper(int limit) : limit_(limit) {}

    void space(const Piece& piece) { spaces_.add(piece); }

    void wordPiece(const Piece& piece) { word_.add(piece); }

    void endWord() {
        if (word_.pieces.empty()) return;
        if (has_word_ && current_.width + spaces_.width + word_.width <= limit_) {
            current_.add(spaces_);
            current_.add(word_);
        } else {
            if (has_word_) emit();
            // Only the first line keeps its indentation; a break swallows its spaces.
            const bool indent = out_.empty() && current_.width + spaces_.width + word_.width <= limit_;
            if (indent) current_.add(spaces_);
            startLine();
        }
        has_word_ = true;
        spaces_.clear();
        word_.clear();
    }

    std::vector<Line> finish() {
        endWord();
        if (current_.width + spaces_.width <= limit_) current_.add(spaces_);
        emit();
        return std::move(out_);
    }

private:
    void startLine() {
        for (const auto& piece : word_.pieces) {
            if (!current_.pieces.empty() && current_.width + piece.width > limit_) emit();
            current_.add(piece);
        }
    }

    void emit() {
        out_.push_back(toLine(current_));
        current_.clear();
    }

    int limit_;
    std::vector<Line> out_;
    Run current_;
    Run spaces_;
    Run word_;
    bool has_word_ = false;
};

}  // namespace

std::vector<Line> wrapLine(const Line& line, int limit) {
    Wrapper wrapper(limit);
    for (const auto& span : line) {
        for (const auto& glyph : core::graphemes(span.text)) {
            // A cluster wider than the whole line (a wide glyph at limit 1) shows as "…".
            const Piece piece =
                glyph.width > limit ? Piece{"…", 1, &span.style} : Piece{glyph.text, glyph.width, &span.style};
            if (glyph.text == " ") {
                wrapper.endWord();
                wrapper.space(piece);
            } else {
                wrapper.wordPiece(piece);
            }
        }
    }
    return wrapper.finish();
}

}  // namespace termkit::elm
