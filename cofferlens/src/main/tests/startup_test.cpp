/*
 * Checks how startup picks the directory for env files and how it makes text fit to print on
 * stderr. The first test walks HOME through set, empty and unset, in that order, within one
 * ScopedEnv. The second builds messages around terminal escape sequences and looks for control
 * bytes that survived.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "cofferlens/src/main/startup.hpp"
#include "tests/support/scoped_env.hpp"

namespace cofferlens::main {
namespace {

TEST(HomeVariable, EnvDirectoryComesFromTheOptionOrTheHomeDirectory) {
    fixtures::ScopedEnv home{{{"HOME", "/home/ann"}}};
    EXPECT_EQ(env_directory(Cli{"~/literal", false}), std::filesystem::path("~/literal"));
    EXPECT_EQ(env_directory(Cli{}), std::filesystem::path("/home/ann/.restic"));

    // An empty or missing HOME falls back to the password database.
    const passwd* entry = getpwuid(getuid());
    // A fatal assertion, since the next line dereferences the entry.
    ASSERT_NE(entry, nullptr);
    const std::filesystem::path from_database = std::filesystem::path(entry->pw_dir) / ".restic";
    setenv("HOME", "", 1);
    EXPECT_EQ(env_directory(Cli{}), from_database);
    unsetenv("HOME");
    EXPECT_EQ(env_directory(Cli{}), from_database);
}

TEST(StderrMessages, OutsideTextCannotControlTheTerminal) {
    struct Case {
        const char* name;
        std::string message;
    };
    const std::string title = "\x1b]0;pwned\x07";
    // The last literal is split after \x9b because a hex escape takes in the hex digits that
    // follow it: "\x9b31m" would be read as one oversized character.
    const Case cases[] = {
        {"no env files", no_env_files_message("/tmp/" + title)},
        {"no pairs", no_pairs_message(".env" + title)},
        {"skipped", skipped_message("/e/.x\x1b[2J: not a regular file")},
        {"error report", for_stderr("Error: restic failed\n  Fatal: \x9b" "31m\x1b[31mred\r\n")},
    };
    for (const Case& c : cases) {
        for (const char control : {'\x1b', '\x07', '\r'}) {
            EXPECT_EQ(c.message.find(control), std::string::npos) << c.name << ": " << int(control);
        }
        // 0x9b is the one-byte form of ESC [, so removing ESC alone would not be enough.
        EXPECT_EQ(c.message.find("\x9b"), std::string::npos) << c.name;
    }
    // Shown, not executed; line breaks stay line breaks; plain text stays as it is.
    EXPECT_NE(no_pairs_message(".env" + title).find("pwned"), std::string::npos);
    EXPECT_EQ(for_stderr("Error: a\n  b\n"), "Error: a\n  b\n");
    EXPECT_EQ(no_pairs_message(".b2/.env"), "cofferlens: .b2/.env contains no KEY=VALUE pairs\n");
}

}  // namespace
}  // namespace cofferlens::main
