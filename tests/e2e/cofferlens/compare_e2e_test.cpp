// Comparing the newest snapshot with the one before it, as a user does, in tmux against each
// restic the tests know; the markers and counts are checked against restic diff's own text.
#include <filesystem>
#include <regex>
#include <sstream>

#include "tests/e2e/cofferlens/per_restic.hpp"

namespace {

namespace fs = std::filesystem;

class Comparing : public e2e::PerRestic<Comparing> {
public:
    // A fourth snapshot of host alpha: from the third, files were added (one in a new
    // directory), removed, changed in content and touched only.
    static void prepare(fixtures::ResticRepo& repo) {
        fs::last_write_time(repo.source_dir() + "/ünïcødé/日本語.txt",
                            fs::file_time_type::clock::now() - std::chrono::hours(1));
        repo.add_snapshot({{"docs/added.txt", "new\n"},
                           {"fresh/one.txt", "fresh\n"},
                           {"docs/notes/todo.md", "- write tests\n- and run them\n"}},
                          {"glob[x].txt"});
    }

protected:
    // "+A −R MN" (as a regex) from `restic diff --metadata` as a user reads it: one line per entry, its
    // modifier first; a directory's own metadata change (its times follow its entries) is no
    // change of its own.
    std::string counts_of_restic_diff() const {
        const auto out = repo_->restic({"diff", "--metadata", short_id(2), short_id(3)});
        EXPECT_EQ(out.exit_code, 0) << out.err;
        int added = 0, removed = 0, modified = 0;
        std::istringstream lines(out.out);
        const std::regex change("^([-+MTU]+) +(/.*)$");
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (!std::regex_match(line, m, change)) continue;
            const std::string modifier = m[1];
            const bool dir = m[2].str().back() == '/';
            if (modifier == "+") ++added;
            else if (modifier == "-") ++removed;
            else if (modifier.find_first_of("MT") != std::string::npos || !dir) ++modified;
        }
        EXPECT_GT(added * removed * modified, 0) << out.out;
        return "\\+" + std::to_string(added) + " −" + std::to_string(removed) + " M" + std::to_string(modified);
    }
};

INSTANTIATE_TEST_SUITE_P(Versions, Comparing, testing::ValuesIn(fixtures::restic_binaries()),
                         fixtures::ResticBinaryName());

TEST_P(Comparing, DMarksWhatChangedSinceThePreviousSnapshotAndCShowsOnlyThat) {
    const std::string counts = counts_of_restic_diff();
    auto screen = start();
    expect_screen(*screen, "Files — " + short_id(3) + " · by name");
    screen->send_keys({"Tab", "d"});
    expect_screen(*screen, "Files — " + short_id(2) + " → " + short_id(3) + " · " + counts + " · by name");

    // Only the changes and the directories above them, opened.
    screen->send_keys({"C"});
    expect_screen(*screen, "changed only");
    const std::string rows[] = {
        "│  ▾ docs/",          "M +todo\\.md  29 B",   "\\+ +added\\.txt  4 B", "\\+ +▾ fresh/  6 B · 1 file",
        "\\+ +one\\.txt  6 B", "− +glob\\[x\\]\\.txt", "M +日本語\\.txt  16 B"};
    for (const std::string& row : rows) expect_screen(*screen, row);
    const std::string shown = screen->capture();
    EXPECT_EQ(shown.find("readme.txt"), std::string::npos) << "unchanged: " << shown;
    EXPECT_EQ(shown.find("with space"), std::string::npos) << "unchanged: " << shown;

    // The removed file cannot be restored from the newer snapshot.
    screen->send_keys({"G", "r"});  // glob[x].txt, the only file left at the top, is the last row
    expect_screen(*screen, "a removed entry is not in this snapshot: restore it from the older one");

    screen->send_keys({"Escape", "d"});
    expect_screen(*screen, "Files — " + short_id(3) + " · by name");
    EXPECT_EQ(screen->capture().find("glob[x].txt"), std::string::npos) << screen->capture();
    screen->send_keys({"q"});
}

}  // namespace
