/*
 * Checks `~` resolution against a known HOME, and the fallback when HOME is empty.
 */
#include "cofferlens/src/envfile/home.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/scoped_env.hpp"

namespace cofferlens::envfile {
namespace {

class ExpandTilde : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each starts with this value even after
    // another has changed HOME.
    fixtures::ScopedEnv home_{{{"HOME", "/home/ann"}}};
};

TEST_F(ExpandTilde, ExpandsOnlyTildeAndTildeSlash) {
    EXPECT_EQ(expand_tilde("~"), "/home/ann");
    EXPECT_EQ(expand_tilde("~/a/b"), "/home/ann/a/b");
    EXPECT_EQ(expand_tilde("~//etc"), "/etc");  // an absolute rest replaces the home directory
    for (const char* same : {"~x", "~x/y", "/tmp/x", "x/~", "rel/path", "", " ~"}) {
        EXPECT_EQ(expand_tilde(same), same) << same;
    }
}

TEST_F(ExpandTilde, EmptyHomeFallsBackToThePasswordDatabase) {
    setenv("HOME", "", 1);
    const auto home = expand_tilde("~");
    // The database's answer differs between machines, so only its form is checked.
    EXPECT_TRUE(home.is_absolute()) << home;
    EXPECT_EQ(expand_tilde("~/x"), home / "x");
}

}  // namespace
}  // namespace cofferlens::envfile
