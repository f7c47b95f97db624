#include "cofferlens/src/envfile/scan.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/process.hpp"

namespace cofferlens::envfile {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const std::vector<EnvFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.name);
    return out;
}

TEST(Scan, FindsHiddenFilesAndOneLevelOfHiddenDirectoriesSortedByBytes) {
    fixtures::TempDir dir("envscan");
    const fs::path root = dir.path();
    fixtures::write_file(dir / ".env", "RESTIC_REPOSITORY=/srv/top\n");
    fs::create_directory(root / ".b2");
    fixtures::write_file(dir / ".b2/.env", "export RESTIC_REPOSITORY=b2:bucket\nRESTIC_PASSWORD='p w'\n");
    fixtures::write_file(dir / ".b2/.Zeta", "");
    fixtures::write_file(dir / ".Upper", "# only a comment\n\n");
    fixtures::write_file(dir / ".lower", "A=1\n");
    // Not candidates: visible files and dirs, a visible file in a hidden dir, two levels down.
    fixtures::write_file(dir / "visible.env", "A=1\n");
    fs::create_directory(root / "cfg");
    fixtures::write_file(dir / "cfg/.env", "A=1\n");
    fixtures::write_file(dir / ".b2/env", "A=1\n");
    fs::create_directories(root / ".a/.b");
    fixtures::write_file(dir / ".a/.b/.env", "A=1\n");
    // Symbolic links are skipped whatever they point to.
    fs::create_symlink(root / ".lower", root / ".link");
    fs::create_directory_symlink(root / ".b2", root / ".linkdir");
    fs::create_symlink(root / ".env", root / ".b2/.link");
    // A fifo is a special file; names and contents that are not UTF-8 are dropped.
    ASSERT_EQ(mkfifo((root / ".fifo").c_str(), 0600), 0);
    fixtures::write_file(root /
                             ".bad\xff"
                             "name",
                         "A=1\n");
    fixtures::write_file(dir / ".binary", "A=\xff\xfe\n");
    fs::create_directory(root / ".d\xff");
    fixtures::write_file(root / ".d\xff/.env", "A=1\n");

    const auto files = scan(root);
    ASSERT_TRUE(files.has_value()) << files.error().one_line();
    EXPECT_EQ(names(*files), (std::vector<std::string>{".Upper", ".b2/.Zeta", ".b2/.env", ".env", ".lower"}));
    EXPECT_TRUE(files->at(0).vars.empty());
    EXPECT_EQ(files->at(2).vars, (Vars{{"RESTIC_PASSWORD", "p w"}, {"RESTIC_REPOSITORY", "b2:bucket"}}));
    EXPECT_EQ(files->at(2).repository(), "b2:bucket");
    EXPECT_EQ(files->at(3).repository(), "/srv/top");
}

TEST(Scan, UnreadableSubdirectoryAndFileAreSkippedSilently) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads everything";
    fixtures::TempDir dir("envscan");
    const fs::path root = dir.path();
    fs::create_directory(root / ".locked");
    fixtures::write_file(dir / ".locked/.env", "A=1\n");
    fixtures::write_file(dir / ".secret", "A=1\n");
    fixtures::write_file(dir / ".env", "A=1\n");
    fs::permissions(root / ".locked", fs::perms::none);
    fs::permissions(root / ".secret", fs::perms::none);
    const auto files = scan(root);
    fs::permissions(root / ".locked", fs::perms::owner_all);
    ASSERT_TRUE(files.has_value()) << files.error().one_line();
    EXPECT_EQ(names(*files), (std::vector<std::string>{".env"}));
}

TEST(Scan, EmptyDirectoryGivesEmptyList) {
    fixtures::TempDir dir("envscan");
    const auto files = scan(dir.path());
    ASSERT_TRUE(files.has_value());
    EXPECT_TRUE(files->empty());
}

TEST(Scan, MissingDirectoryIsTheOperatingSystemsError) {
    fixtures::TempDir dir("envscan");
    const auto files = scan(dir / "missing");
    ASSERT_FALSE(files.has_value());
    EXPECT_EQ(files.error().message(), "No such file or directory");
}

TEST(Scan, AFileInPlaceOfTheDirectoryIsAnError) {
    fixtures::TempDir dir("envscan");
    fixtures::write_file(dir / "file", "");
    const auto files = scan(dir / "file");
    ASSERT_FALSE(files.has_value());
    EXPECT_EQ(files.error().message(), "Not a directory");
}

}  // namespace
}  // namespace cofferlens::envfile
