// `v` as a user presses it, in tmux against real repositories made by each restic the tests
// know: a text file, a binary file and a file longer than a preview reads.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/e2e/cofferlens/per_restic.hpp"

namespace {

using fixtures::ResticRepo;
using fixtures::TmuxScreen;

// A PNG's signature and a few bytes of its header: binary from the first byte on.
const std::string png_start("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10", 20);

std::string long_text() {
    std::string out;
    for (int line = 1; out.size() < 300 * 1024; ++line) out += "row " + std::to_string(line) + "\n";
    return out;
}

class Preview : public e2e::PerRestic<Preview> {
public:
    static void prepare(ResticRepo& repo) {
        repo.add_snapshot({{"view/notes.txt", "first line\n\tafter a tab\n\x1b[31mnot red\x1b[0m\n"},
                           {"view/picture.png", png_start},
                           {"view/long.txt", long_text()}});
    }

protected:
    // The newest snapshot's files, with the focus on them.
    std::unique_ptr<TmuxScreen> open(int width, int height) {
        auto screen = start(width, height);
        expect_screen(*screen, "Files — " + repo_->snapshot_ids().back().substr(0, 8));
        screen->send_keys({"Tab"});
        return screen;
    }
    // Selects the file through the search, which opens its directory.
    static void select(const TmuxScreen& screen, const std::string& name) {
        screen.send_keys({"/"});
        screen.send_keys({"-l", name});
        expect_screen(screen, "/" + name + "  1 match");
        screen.send_keys({"Enter"});
        expect_screen(screen, "1 match · n/N next/previous");
    }
};

INSTANTIATE_TEST_SUITE_P(Versions, Preview, testing::ValuesIn(fixtures::restic_binaries()),
                         fixtures::ResticBinaryName());

TEST_P(Preview, ATextFileIsShownAsSanitisedText) {
    auto screen = open(80, 24);
    select(*screen, "notes.txt");
    screen->send_keys({"v"});
    expect_screen(*screen, "┌notes\\.txt · 41 B─");
    expect_screen(*screen, "│first line +│");
    expect_screen(*screen, "│        after a tab +│");
    expect_screen(*screen, "│\\^\\[\\[31mnot red\\^\\[\\[0m +│");
    screen->send_keys({"Escape"});
    expect_screen(*screen, "Repository:");
    EXPECT_EQ(screen->capture().find("first line"), std::string::npos) << screen->capture();
    screen->send_keys({"q"});
}

TEST_P(Preview, ABinaryFileIsAHexDumpWithOffsets) {
    auto screen = open(80, 24);
    select(*screen, "picture.png");
    screen->send_keys({"v"});
    expect_screen(*screen, "picture\\.png · 20 B · binary, as hex");
    expect_screen(*screen,
                  "│000000  89 50 4e 47 0d 0a 1a 0a  00 00 00 0d 49 48 44 52  \\.PNG\\.\\.\\.\\.\\.\\.\\.\\.IHDR│");
    expect_screen(*screen, "│000010  00 00 00 10 +\\.\\.\\.\\. +│");
    screen->send_keys({"Escape", "q"});
}

TEST_P(Preview, ALongFileIsCutAtThePreviewSizeAndScrolls) {
    auto screen = open(120, 40);
    select(*screen, "long.txt");
    screen->send_keys({"v"});
    expect_screen(*screen, "long\\.txt · first 256\\.0 KiB of 300\\.\\d KiB");
    expect_screen(*screen, "│row 1 +│");
    screen->send_keys({"End"});
    // The last whole row read, then the note that the file goes on.
    expect_screen(*screen, "… cut here: a preview reads the first 256\\.0 KiB");
    expect_screen(*screen, " of [0-9]+ ┐");
    screen->send_keys({"Escape", "q"});
}

}  // namespace
