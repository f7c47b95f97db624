/*
 * Draws the application state into a buffer in memory, so that a test can check text, colours and
 * cursor without a terminal. A test first brings app into the state it wants, for instance with
 * load_tree, then draws, then reads. The reading helpers see the buffer of the last draw, so a
 * change to app shows up in them after another draw.
 */
#pragma once
// The browser drawn into an in-memory buffer, with helpers to read cells back.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cofferlens/src/app/tests/app_fixture.hpp"
#include "cofferlens/src/ui/draw.hpp"
#include "termkit/core/frame.hpp"

namespace cofferlens::ui::fixture {

using app::fixture::snapshot;
using termkit::core::Buffer;
using termkit::core::Color;
using termkit::core::Position;

inline restic::LsLine node(std::string path, bool dir, std::optional<std::uint64_t> size = std::nullopt) {
    return {"node", dir ? "dir" : "file", std::move(path), size};
}

class Screen : public app::fixture::AppTest {
protected:
    Buffer buffer{80, 24};
    std::optional<Position> cursor;

    // The new size stays with the buffer, so a later draw_now keeps it. A fresh buffer for each
    // draw also means that no cell of an earlier one remains. The cursor is copied out because the
    // frame ends with this call.
    void draw_at(int width, int height) {
        buffer = Buffer(width, height);
        termkit::core::Frame frame(buffer);
        draw(frame, app);
        cursor = frame.cursor_position();
    }
    void draw_now() { draw_at(buffer.width(), buffer.height()); }

    std::string row(int y) const {
        std::string text = buffer.row_text(y);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    std::string screen() const {
        std::string all;
        for (int y = 0; y < buffer.height(); ++y) all += row(y) + "\n";
        return all;
    }
    // Column of the first cell of `needle` on row y, found by comparing cell symbols.
    int column_of(int y, const std::string& needle) const {
        // Cells are joined until they hold at least as many bytes as needle, then compared as a
        // prefix. The result counts cells, not bytes, so symbols such as "…" before the match do
        // not shift it; -1 means not found.
        for (int x = 0; x < buffer.width(); ++x) {
            std::string here;
            for (int i = x; i < buffer.width() && here.size() < needle.size(); ++i) here += buffer.cell(i, y).symbol;
            if (here.rfind(needle, 0) == 0) return x;
        }
        return -1;
    }
    // The symbols of `count` cells of row y from column x.
    std::string cells(int y, int x, int count) const {
        std::string out;
        for (int i = x; i < x + count && i < buffer.width(); ++i) out += buffer.cell(i, y).symbol;
        return out;
    }
    Color fg_at(int x, int y) const { return buffer.cell(x, y).pen.fg; }
    Color fg_of(int y, const std::string& needle) const {
        const int x = column_of(y, needle);
        // EXPECT, since ASSERT cannot be used in a function that returns a value; a default colour
        // is returned after the failure.
        EXPECT_GE(x, 0) << needle << " not on row " << y << ": " << row(y);
        return x < 0 ? Color() : fg_at(x, y);
    }

    void load_tree(std::vector<restic::LsLine> lines) {
        load_snapshots({"c", "b"});
        // Stamped with the generation that holds after load_snapshots, hence the order of the two
        // calls.
        app.handle_msg(app::TreeLoaded{"c", app.tree_generation, std::move(lines)});
        ASSERT_TRUE(app.tree);
    }
};

}  // namespace cofferlens::ui::fixture
