#include "cofferlens/src/envfile/scan.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/process.hpp"
#include "tests/support/scoped_env.hpp"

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
    // A FIFO is named as skipped without being opened (opening it would block); so is
    // content that is not UTF-8 and a file over 1 MiB. Names that are not UTF-8 are dropped.
    ASSERT_EQ(mkfifo((root / ".fifo").c_str(), 0600), 0);
    fixtures::write_file(root /
                             ".bad\xff"
                             "name",
                         "A=1\n");
    fixtures::write_file(dir / ".binary", "A=\xff\xfe\n");
    fixtures::write_file(dir / ".b2/.huge", std::string(max_env_file_bytes + 1, '#'));
    fixtures::write_file(dir / ".b2/.limit", std::string(max_env_file_bytes, '#'));
    fs::create_directory(root / ".d\xff");
    fixtures::write_file(root / ".d\xff/.env", "A=1\n");

    const auto scanned = scan(root);
    ASSERT_TRUE(scanned.has_value()) << scanned.error().one_line();
    const auto* files = &scanned->files;
    EXPECT_EQ(names(*files),
              (std::vector<std::string>{".Upper", ".b2/.Zeta", ".b2/.env", ".b2/.limit", ".env", ".lower"}));
    EXPECT_TRUE(files->at(0).vars.empty());
    EXPECT_EQ(files->at(2).vars, (Vars{{"RESTIC_PASSWORD", "p w"}, {"RESTIC_REPOSITORY", "b2:bucket"}}));
    EXPECT_EQ(files->at(4).vars.at("RESTIC_REPOSITORY"), "/srv/top");
    EXPECT_EQ(scanned->skipped, (std::vector<std::string>{
                                    dir / ".b2/.huge: larger than 1 MiB",
                                    dir / ".binary: not UTF-8 text",
                                    dir / ".fifo: not a regular file",
                                }));
}

TEST(Scan, UnreadableFileIsNamedAndUnreadableSubdirectoryPassedOver) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads everything";
    fixtures::TempDir dir("envscan");
    const fs::path root = dir.path();
    fs::create_directory(root / ".locked");
    fixtures::write_file(dir / ".locked/.env", "A=1\n");
    fixtures::write_file(dir / ".secret", "A=1\n");
    fixtures::write_file(dir / ".env", "A=1\n");
    fs::permissions(root / ".locked", fs::perms::none);
    fs::permissions(root / ".secret", fs::perms::none);
    const auto scanned = scan(root);
    fs::permissions(root / ".locked", fs::perms::owner_all);
    ASSERT_TRUE(scanned.has_value()) << scanned.error().one_line();
    EXPECT_EQ(names(scanned->files), (std::vector<std::string>{".env"}));
    ASSERT_EQ(scanned->skipped.size(), 1u);
    EXPECT_TRUE(scanned->skipped[0].starts_with(dir / ".secret: ")) << scanned->skipped[0];
}

TEST(Scan, EmptyDirectoryGivesEmptyList) {
    fixtures::TempDir dir("envscan");
    const auto scanned = scan(dir.path());
    ASSERT_TRUE(scanned.has_value());
    EXPECT_TRUE(scanned->files.empty());
    EXPECT_TRUE(scanned->skipped.empty());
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

// What restic gets: the path values with the home directory in place of `~` and `$HOME`.
TEST(Scan, PathValuesComeWithTheHomeDirectoryExpanded) {
    const fixtures::ScopedEnv home{{{"HOME", "/home/ann"}}};
    fixtures::TempDir dir("envscan");
    fixtures::write_file(dir / ".env",
                         "RESTIC_REPOSITORY=~/repo\nRESTIC_PASSWORD_FILE=$HOME/pw\nRESTIC_PASSWORD=~/x\n");
    const auto scanned = scan(dir.path());
    ASSERT_TRUE(scanned.has_value()) << scanned.error().one_line();
    ASSERT_EQ(scanned->files.size(), 1u);
    EXPECT_EQ(scanned->files[0].vars, (Vars{{"RESTIC_PASSWORD", "~/x"},
                                            {"RESTIC_PASSWORD_FILE", "/home/ann/pw"},
                                            {"RESTIC_REPOSITORY", "/home/ann/repo"}}));
}

}  // namespace
}  // namespace cofferlens::envfile
