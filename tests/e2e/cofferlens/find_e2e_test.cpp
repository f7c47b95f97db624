// Finding files as a user does, in tmux against real repositories made by each restic the
// tests know (the system's and Debian trixie's): `/` in one snapshot, `n` through closed
// directories, and `F` over all snapshots.
#include "tests/e2e/cofferlens/per_restic.hpp"

namespace {

class Finding : public e2e::PerRestic<Finding> {};

INSTANTIATE_TEST_SUITE_P(Versions, Finding, testing::ValuesIn(fixtures::restic_binaries()),
                         fixtures::ResticBinaryName());

TEST_P(Finding, SlashFindsADeepNameAndNGoesThroughClosedDirectories) {
    auto screen = start();
    expect_screen(*screen, "Files — " + short_id(2));
    expect_screen(*screen, "▸ docs/  24 B · 2 files");
    screen->send_keys({"/"});
    screen->send_keys({"-l", "TODO"});
    expect_screen(*screen, "/TODO  1 match");
    expect_screen(*screen, "▾ notes/");
    expect_screen(*screen, "todo\\.md  14 B");
    screen->send_keys({"Enter"});
    expect_screen(*screen, "1 match · n/N next/previous");
    // Close everything from the match up, then n finds it again inside the closed directories.
    screen->send_keys({"h", "h", "h", "h"});
    expect_screen(*screen, "▸ docs/  24 B · 2 files");
    EXPECT_EQ(screen->capture().find("todo.md"), std::string::npos) << screen->capture();
    screen->send_keys({"n"});
    expect_screen(*screen, "todo\\.md  14 B");
    expect_screen(*screen, "\n1 match\n");
    screen->send_keys({"n"});  // past the only match: round to it again
    expect_screen(*screen, "1 match · search wrapped to the top");
    screen->send_keys({"q"});
}

TEST_P(Finding, CapitalFFindsTheNameInEverySnapshotAndOpensTheChosenOne) {
    auto screen = start();
    expect_screen(*screen, "Files — " + short_id(2));
    screen->send_keys({"F"});
    expect_screen(*screen, "find in all snapshots:");
    screen->send_keys({"-l", "todo"});
    screen->send_keys({"Enter"});
    // All three snapshots hold docs/notes/todo.md; the newest is listed first.
    expect_screen(*screen, "Found 3 matches for \\*todo\\*");
    expect_screen(*screen, short_id(2) + "  [0-9-]+ [0-9:]+ +14 B  [0-9-]+ [0-9:]+  /docs/notes/todo\\.md");
    const std::string shown = screen->capture();
    EXPECT_LT(shown.find(short_id(2) + "  "), shown.find(short_id(0) + "  ")) << shown;
    screen->send_keys({"End", "Enter"});  // the oldest snapshot's match
    expect_screen(*screen, "Files — " + short_id(0));
    expect_screen(*screen, "Snapshot:   " + short_id(0));
    expect_screen(*screen, "▾ notes/");
    expect_screen(*screen, "todo\\.md  14 B");
    screen->send_keys({"r"});  // the restore prompt is for the selected path
    expect_screen(*screen, "Restore to directory");
    screen->send_keys({"Escape", "q"});
}

}  // namespace
