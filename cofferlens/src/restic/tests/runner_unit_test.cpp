#include <gtest/gtest.h>

#include "cofferlens/src/restic/runner.hpp"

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
