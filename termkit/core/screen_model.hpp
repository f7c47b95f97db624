#pragma once
// A model terminal that interprets the sequences the encoder emits (CUP, CUF, SGR, EL, ED,
// DECSTBM, SU/SD, cursor visibility, UTF-8 text with autowrap off). Tests and the headless
// backend use it to see what a real terminal would show.

#include <string>
#include <string_view>

#include "termkit/core/buffer.hpp"

namespace termkit::core {

class ScreenModel {
public:
    ScreenModel(int width, int height);

    void feed(std::string_view bytes);
    // New size: content is kept where it fits, as terminals do.
    void resize(int width, int height);

    const Buffer& screen() const { return screen_; }
    Position cursor() const { return cursor_; }
    bool cursor_visible() const { return cursor_visible_; }
    // Sequences the model did not understand; tests assert there are none.
    int unknown_sequences() const { return unknown_; }

private:
    void csi(std::string_view params, char final);
    void sgr(std::string_view params);
    // `open_end`: the run ends the data fed so far, so its last cluster may continue in the next feed.
    void text(std::string_view run, bool open_end);
    void scroll(int n);  // n > 0: content up
    void erase(int x0, int x1, int y);

    Buffer screen_;
    Pen pen_;
    Position cursor_;
    bool cursor_visible_ = true;
    int top_ = 0;
    int bottom_ = 0;  // scroll region, inclusive rows
    int unknown_ = 0;
    std::string pending_;  // an incomplete sequence or UTF-8 character from the last feed
    // The last cluster of the last feed and where it starts: writes split anywhere, so the next
    // feed may add marks, joiners or selectors to it, or the base that a prepended mark awaits.
    std::string open_cluster_;
    Position open_cluster_at_;
};

}  // namespace termkit::core
