#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "cofferlens/src/main/startup.hpp"

namespace cofferlens::main {
namespace {

// Sets HOME for one test and puts the old value back.
class HomeVariable : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* home = std::getenv("HOME")) saved_ = home;
    }
    void TearDown() override {
        if (saved_) {
            setenv("HOME", saved_->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(HomeVariable, EnvDirectoryComesFromTheOptionOrTheHomeDirectory) {
    setenv("HOME", "/home/ann", 1);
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
