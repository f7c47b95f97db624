// Marking several items in different directories and restoring them in one restic run, as a
// user does, in tmux against each restic the tests know.
#include <algorithm>
#include <filesystem>

#include "tests/e2e/cofferlens/per_restic.hpp"

namespace {

namespace fs = std::filesystem;

class Marking : public e2e::PerRestic<Marking> {
protected:
    // Every regular file under `root` as "relative/path=content", sorted.
    static std::vector<std::string> files_under(const fs::path& root) {
        std::vector<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_regular_file()) {
                out.push_back(fs::relative(entry.path(), root).string() + "=" + fixtures::read_file(entry.path()));
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

INSTANTIATE_TEST_SUITE_P(Versions, Marking, testing::ValuesIn(fixtures::restic_binaries()),
                         fixtures::ResticBinaryName());

TEST_P(Marking, MarksInTwoDirectoriesAreRestoredInOneRunAndOnlyThey) {
    // The target holds an older readme.txt already: the confirmation warns for that item only.
    const std::string target = home_ / ("restic-restore-" + short_id(2));
    fs::create_directories(target + "/docs");
    fixtures::write_file(target + "/docs/readme.txt", "old\n");

    auto screen = start();
    expect_screen(*screen, "▸ docs/  24 B · 2 files");
    // docs/notes/ (a directory) and docs/readme.txt, then with space/file one.txt.
    screen->send_keys({"Tab", "Enter", "j", "j", "Space", "Space"});
    expect_screen(*screen, "2 marked, 24 B");
    expect_screen(*screen, "● +▸ notes/");
    expect_screen(*screen, "● +readme\\.txt  10 B");
    screen->send_keys({"Enter", "j", "Space"});
    expect_screen(*screen, "● +file one\\.txt  4 B");
    expect_screen(*screen, "3 marked, 28 B");

    screen->send_keys({"r"});
    expect_screen(*screen, "Restore to directory");
    screen->send_keys({"Enter"});
    expect_screen(*screen, "Restores 3 marked items in one run:");
    // Each item's place under the target, in path order, the warning right below the one there.
    const std::string shown = screen->capture();
    const auto at = [&](const std::string& text) { return shown.find(text); };
    const std::size_t rows[] = {at(target + "/docs/notes"), at(target + "/docs/readme.txt"),
                                at("exists: existing files will be overwritten"),
                                at(target + "/with space/file one.txt")};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_NE(rows[i], std::string::npos) << i << " in\n" << shown;
        if (i > 0) {
            EXPECT_LT(rows[i - 1], rows[i]) << shown;
        }
    }
    EXPECT_EQ(shown.find("exists", rows[2] + 1), std::string::npos) << "one warning: " << shown;
    screen->send_keys({"y"});
    expect_screen(*screen, "restore finished: |Summary: Restored");
    EXPECT_EQ(files_under(target),
              (std::vector<std::string>{"docs/notes/todo.md=- write tests\n", "docs/readme.txt=readme v2\n",
                                        "with space/file one.txt=one\n"}));
    EXPECT_FALSE(fs::exists(target + "/docs/empty")) << "nothing beside the marked items";

    // The marks stay after the restore until Esc clears them, after asking.
    screen->send_keys({"Escape"});
    expect_screen(*screen, "Clear the 3 marks\\? \\[y/n\\]");
    screen->send_keys({"y"});
    expect_screen(*screen, "▾ docs/");
    expect_screen(*screen, "│  ▸ notes/");  // no mark column left
    EXPECT_EQ(screen->capture().find("marked"), std::string::npos) << screen->capture();
    screen->send_keys({"q"});
}

}  // namespace
