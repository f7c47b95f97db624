/*
 * Checks which repository location is chosen and the exact text that explains it, using files
 * written to a temporary directory. Both variable maps are passed in by hand, so the repository
 * variables of the running process play no part. A second test covers hides_inherited, which must
 * follow the same precedence.
 */
#include "cofferlens/src/envfile/repository.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/process.hpp"

namespace cofferlens::envfile {
namespace {

TEST(RepositorySource, TheEnvFileFirstThenItsFileThenTheEnvironment) {
    fixtures::TempDir dir("reposource");
    const std::string file = dir / "repo.txt";
    // The blanks and the extra newline must be trimmed away, leaving "/srv/from-file".
    fixtures::write_file(file, "  /srv/from-file\n\n");
    // Its content differs from the first file's, so a result shows which of the two was read.
    const std::string other = dir / "other.txt";
    fixtures::write_file(other, "/srv/other\n");
    // Not an empty file: it becomes empty only through trimming, and must be reported as such.
    fixtures::write_file(dir / "blank.txt", " \n\t\n");
    struct Case {
        const char* name;
        Vars file_vars;
        Vars inherited;
        std::optional<std::string> location;
        // Compared in full, so a change to a message in repository_source has to be made here too.
        std::string origin;
    };
    // Rows that fill both maps show that the env file wins as a whole: with its
    // RESTIC_REPOSITORY_FILE set, an inherited RESTIC_REPOSITORY causes no "sets both" error. The
    // "empty value" row shows that an empty setting does not fall back to "/srv/env". Expected
    // origins are joined from the paths above because the directory is known only at run time.
    const Case cases[] = {
        {"env file's value", {{"RESTIC_REPOSITORY", "/srv/a"}}, {{"RESTIC_REPOSITORY", "/srv/env"}}, "/srv/a", ""},
        {"env file's value over an inherited file",
         {{"RESTIC_REPOSITORY", "/srv/a"}},
         {{"RESTIC_REPOSITORY_FILE", other}},
         "/srv/a",
         ""},
        {"env file's repository file",
         {{"RESTIC_REPOSITORY_FILE", file}},
         {},
         "/srv/from-file",
         "RESTIC_REPOSITORY_FILE " + file},
        {"env file's repository file over an inherited value",
         {{"RESTIC_REPOSITORY_FILE", file}},
         {{"RESTIC_REPOSITORY", "/srv/env"}},
         "/srv/from-file",
         "RESTIC_REPOSITORY_FILE " + file},
        {"inherited value",
         {{"RESTIC_PASSWORD", "x"}},
         {{"RESTIC_REPOSITORY", "/srv/env"}},
         "/srv/env",
         "RESTIC_REPOSITORY from the environment"},
        {"inherited repository file",
         {},
         {{"RESTIC_REPOSITORY_FILE", other}},
         "/srv/other",
         "RESTIC_REPOSITORY_FILE " + other + " from the environment"},
        {"nothing", {{"RESTIC_PASSWORD", "x"}}, {}, std::nullopt, "(no RESTIC_REPOSITORY or RESTIC_REPOSITORY_FILE)"},
        {"both in the env file",
         {{"RESTIC_REPOSITORY", "/srv/a"}, {"RESTIC_REPOSITORY_FILE", file}},
         {},
         std::nullopt,
         "the env file sets both RESTIC_REPOSITORY and RESTIC_REPOSITORY_FILE, which restic refuses"},
        {"both inherited",
         {},
         {{"RESTIC_REPOSITORY", "/srv/env"}, {"RESTIC_REPOSITORY_FILE", file}},
         std::nullopt,
         "the environment sets both RESTIC_REPOSITORY and RESTIC_REPOSITORY_FILE, which restic refuses"},
        {"empty value",
         {{"RESTIC_REPOSITORY", ""}},
         {{"RESTIC_REPOSITORY", "/srv/env"}},
         std::nullopt,
         "RESTIC_REPOSITORY is empty"},
        {"missing repository file",
         {{"RESTIC_REPOSITORY_FILE", dir / "gone"}},
         {},
         std::nullopt,
         "RESTIC_REPOSITORY_FILE " + (dir / "gone") + " does not exist"},
        {"blank repository file",
         {{"RESTIC_REPOSITORY_FILE", dir / "blank.txt"}},
         {},
         std::nullopt,
         "RESTIC_REPOSITORY_FILE " + (dir / "blank.txt") + " is empty"},
        {"a directory as repository file",
         {{"RESTIC_REPOSITORY_FILE", dir.path()}},
         {},
         std::nullopt,
         "RESTIC_REPOSITORY_FILE " + dir.path() + ": a directory, not a regular file"},
    };
    for (const auto& c : cases) {
        const RepositorySource source = repository_source(c.file_vars, c.inherited);
        EXPECT_EQ(source.location, c.location) << c.name;
        // The rows without a location can be told apart only by this text.
        EXPECT_EQ(source.origin, c.origin) << c.name;
    }
}

TEST(RepositorySource, AnEnvFileNamingItsRepositoryHidesTheOtherInheritedForm) {
    // Each form hides the other one, whatever its value.
    EXPECT_TRUE(hides_inherited({{"RESTIC_REPOSITORY", "/a"}}, "RESTIC_REPOSITORY_FILE"));
    EXPECT_TRUE(hides_inherited({{"RESTIC_REPOSITORY_FILE", "/f"}}, "RESTIC_REPOSITORY"));
    // An env file that names no repository hides neither form, so the inherited one stays usable.
    EXPECT_FALSE(hides_inherited({{"RESTIC_PASSWORD", "x"}}, "RESTIC_REPOSITORY"));
    EXPECT_FALSE(hides_inherited({{"RESTIC_PASSWORD", "x"}}, "RESTIC_REPOSITORY_FILE"));
    // A key other than the two repository keys is never hidden.
    EXPECT_FALSE(hides_inherited({{"RESTIC_REPOSITORY", "/a"}}, "RESTIC_PASSWORD"));
}

}  // namespace
}  // namespace cofferlens::envfile
