#include <gtest/gtest.h>

#include <cstdlib>

#include "cofferlens/src/restic/runner.hpp"
#include "tests/support/scoped_env.hpp"

namespace cofferlens::restic {
namespace {

TEST(StderrError, IsTheTrimmedTextOrAFixedMessage) {
    EXPECT_EQ(stderr_error("Fatal: wrong password or no key found\n").message(),
              "Fatal: wrong password or no key found");
    EXPECT_EQ(stderr_error("  line one\nline two \n\n").message(), "line one\nline two");
    EXPECT_EQ(stderr_error("bad \xff byte").message(), "bad \uFFFD byte");
    EXPECT_EQ(stderr_error("").message(), "restic failed without an error message");
    EXPECT_EQ(stderr_error(" \n\t\u00a0\r\n").message(), "restic failed without an error message");
    EXPECT_EQ(stderr_error("x").cause(), nullptr);
}

class ExpandTilde : public testing::Test {
protected:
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
    EXPECT_TRUE(home.is_absolute()) << home;
    EXPECT_EQ(expand_tilde("~/x"), home / "x");
}

TEST(Arguments, AreTheExactWords) {
    EXPECT_EQ(snapshots_args(), (std::vector<std::string>{"snapshots", "--json"}));
    EXPECT_EQ(ls_args("ab12cd34"), (std::vector<std::string>{"ls", "ab12cd34", "--json"}));
    EXPECT_EQ(restore_args("ab12", "/tmp/t x", std::nullopt),
              (std::vector<std::string>{"restore", "ab12", "--target", "/tmp/t x"}));
    EXPECT_EQ(restore_args("ab12", "/t", "/home/a b/f.txt"),
              (std::vector<std::string>{"restore", "ab12", "--target", "/t", "--include", "/home/a b/f.txt"}));
}

TEST(IncludePattern, EscapesGlobCharacters) {
    EXPECT_EQ(include_pattern("/plain/path.txt"), "/plain/path.txt");
    EXPECT_EQ(include_pattern("/glob[x].txt"), "/glob\\[x\\].txt");
    EXPECT_EQ(include_pattern("/a*b?c"), "/a\\*b\\?c");
    EXPECT_EQ(include_pattern("/back\\slash"), "/back\\\\slash");
    EXPECT_EQ(include_pattern("/\u65e5{x}!"), "/\u65e5{x}!");
}

}  // namespace
}  // namespace cofferlens::restic
