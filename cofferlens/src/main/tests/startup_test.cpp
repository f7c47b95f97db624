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
    ASSERT_NE(entry, nullptr);
    const std::filesystem::path from_database = std::filesystem::path(entry->pw_dir) / ".restic";
    setenv("HOME", "", 1);
    EXPECT_EQ(env_directory(Cli{}), from_database);
    unsetenv("HOME");
    EXPECT_EQ(env_directory(Cli{}), from_database);
}

}  // namespace
}  // namespace cofferlens::main
