/*
 * Checks how wrapped errors print, how copies keep their causes alive, and how an error travels
 * through a Result.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "support/result.hpp"

namespace support {
namespace {

TEST(Error, OneLineJoinsTheChainOutermostFirst) {
    const Error e = wrap("dial 127.0.0.1:22", wrap("connect", Error("connection refused")));
    EXPECT_EQ(e.one_line(), "dial 127.0.0.1:22: connect: connection refused");
    EXPECT_EQ(e.message(), "dial 127.0.0.1:22");
    ASSERT_NE(e.cause(), nullptr);
    EXPECT_EQ(e.cause()->message(), "connect");
}

// The three cases cover the three layouts: no cause, one cause without a number, and several
// numbered from 0.
TEST(Error, ReportForms) {
    struct Case {
        Error error;
        std::string expected;
    };
    const Case cases[] = {
        {Error("boom"), "Error: boom\n"},
        {wrap("failed to read env dir /home/u/.restic", Error("No such file or directory")),
         "Error: failed to read env dir /home/u/.restic\n\nCaused by:\n    No such file or directory\n"},
        {wrap("a", wrap("b", Error("c"))), "Error: a\n\nCaused by:\n    0: b\n    1: c\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.report(), c.expected);
}

TEST(Error, CopiesShareTheCauseAndOutliveTheOriginal) {
    // Error has no default constructor, so the optional provides an empty place outside the scope
    // in which the original dies.
    std::optional<Error> copy;
    {
        const Error original = wrap("outer", Error("inner"));
        copy = original;
    }
    // The original is gone here, so "inner" is reachable just through the copy's share of the
    // cause.
    EXPECT_EQ(copy->one_line(), "outer: inner");
}

TEST(Result, FailAndErrnoText) {
    const Result<int> r = fail(wrap("open x", errno_error(ENOENT)));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().one_line(), "open x: No such file or directory");
}

}  // namespace
}  // namespace support
