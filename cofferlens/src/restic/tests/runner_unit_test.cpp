/*
 * Checks the text handling around the restic command line with exact expected strings: messages
 * built from stderr, argument lists, escaped include patterns and exit code meanings. The
 * RestoredPath test also creates real files, because it compares names as restic lists them with
 * the bytes on disk. Changed wording or argument order in the runner fails here.
 */
#include "cofferlens/src/restic/runner.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/process.hpp"

namespace cofferlens::restic {
namespace {

TEST(StderrError, IsTheTrimmedTextOrAFixedMessage) {
    EXPECT_EQ(stderr_error("Fatal: wrong password or no key found\n").message(),
              "Fatal: wrong password or no key found");
    EXPECT_EQ(stderr_error("  line one\nline two \n\n").message(), "line one\nline two");
    // The byte 0xff can't occur in UTF-8, so it becomes U+FFFD and the message stays valid text.
    EXPECT_EQ(stderr_error("bad \xff byte").message(), "bad \uFFFD byte");
    EXPECT_EQ(stderr_error("").message(), "restic failed without an error message");
    // U+00A0 is two bytes in UTF-8, so trimming must know it as a character; a bytewise ASCII trim
    // would leave it behind and miss the fixed message.
    EXPECT_EQ(stderr_error(" \n\t\u00a0\r\n").message(), "restic failed without an error message");
    EXPECT_EQ(stderr_error("x").cause(), nullptr);
}

TEST(Arguments, AreTheExactWords) {
    EXPECT_EQ(snapshots_args(), (std::vector<std::string>{"snapshots", "--json"}));
    EXPECT_EQ(ls_args("ab12cd34"), (std::vector<std::string>{"ls", "--json", "--", "ab12cd34"}));
    // The space in the target needs no quoting, since each vector element is one whole argument.
    EXPECT_EQ(restore_args("ab12", "/tmp/t x", {}),
              (std::vector<std::string>{"restore", "--json", "--target=/tmp/t x", "--", "ab12"}));
    EXPECT_EQ(
        restore_args("ab12", "/t", {"/home/a b/f.txt"}),
        (std::vector<std::string>{"restore", "--json", "--target=/t", "--include=/home/a b/f.txt", "--", "ab12"}));
    // Several items: one escaped pattern each, in the order given.
    EXPECT_EQ(restore_args("ab12", "/t", {"/etc/hosts", "/srv/glob[1]"}),
              (std::vector<std::string>{"restore", "--json", "--target=/t", "--include=/etc/hosts",
                                        "--include=/srv/glob\\[1\\]", "--", "ab12"}));
}

TEST(Arguments, ValuesStartingWithADashStayValues) {
    // Each value is joined to its option or follows `--`, so none can be taken as an option.
    EXPECT_EQ(ls_args("--help"), (std::vector<std::string>{"ls", "--json", "--", "--help"}));
    EXPECT_EQ(
        restore_args("-x", "--delete", {"-/--no-lock"}),
        (std::vector<std::string>{"restore", "--json", "--target=--delete", "--include=-/--no-lock", "--", "-x"}));
}

TEST(IncludePattern, EscapesGlobCharacters) {
    EXPECT_EQ(include_pattern("/plain/path.txt"), "/plain/path.txt");
    EXPECT_EQ(include_pattern("/glob[x].txt"), "/glob\\[x\\].txt");
    EXPECT_EQ(include_pattern("/a*b?c"), "/a\\*b\\?c");
    // The backslash is the escape character itself, so it is doubled; left single, it would escape
    // the letter after it.
    EXPECT_EQ(include_pattern("/back\\slash"), "/back\\\\slash");
    // Braces, the exclamation mark and multi-byte characters pass through unescaped.
    EXPECT_EQ(include_pattern("/\u65e5{x}!"), "/\u65e5{x}!");
    // restic's stand-in for a byte that is not UTF-8 matches one byte; a real `?` stays literal.
    EXPECT_EQ(include_pattern("/a\uFFFDb/\uFFFD\uFFFD?"), "/a?b/??\\?");
}

TEST(RestoredPath, FindsTheItemAndNamesRestoreListedWithReplacementCharacters) {
    fixtures::TempDir dir("restored");
    // The literal is split because b is a hex digit: written in one piece, the escape would read
    // on as \xffb.
    const std::string bad_dir = dir /
                                "home/a\xff"
                                "b";
    std::filesystem::create_directories(bad_dir);
    fixtures::write_file(bad_dir + "/f\xfe\xfd.txt", "x");
    // The link's target doesn't exist, so a lookup that follows links would report the item as
    // missing.
    std::filesystem::create_symlink("/nonexistent", dir / "home/dangling");
    struct Case {
        const char* name;
        std::optional<std::string> include;
        std::optional<std::string> found;
    };
    // Each U+FFFD stands for exactly one undecodable byte. The file on disk has two of them, so
    // its listed name with two is found and the name with one finds nothing.
    const Case cases[] = {
        {"whole snapshot: the target", std::nullopt, dir.path()},
        {"directory by its listed name", "/home/a\uFFFDb", bad_dir},
        {"file below it", "/home/a\uFFFDb/f\uFFFD\uFFFD.txt", bad_dir + "/f\xfe\xfd.txt"},
        {"one replacement is one byte", "/home/a\uFFFDb/f\uFFFD.txt", std::nullopt},
        {"a dangling link is there", "/home/dangling", dir / "home/dangling"},
        {"missing", "/home/none", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = restored_path(dir.path(), c.include);
        EXPECT_EQ(got ? std::optional(got->string()) : std::nullopt, c.found) << c.name;
    }
    // Without an include the answer is the target itself, but still nothing when that directory
    // doesn't exist.
    EXPECT_EQ(restored_path(dir / "missing", std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace cofferlens::restic

namespace cofferlens::restic {
namespace {

TEST(StderrError, JsonErrorLinesOfNewerResticBecomeTheirText) {
    struct Case {
        const char* name;
        const char* err;
        const char* message;
    };
    // Lines are handled one by one: a JSON object with a message_type is replaced by its message,
    // and other lines stay as they are. In the second case \\n is a JSON escape inside the line,
    // which becomes a real line break only after parsing.
    const Case cases[] = {
        {"exit error", R"({"message_type":"exit_error","code":12,"message":"Fatal: wrong password or no key found"})",
         "Fatal: wrong password or no key found"},
        {"escaped line breaks stay lines",
         "{\"message_type\":\"exit_error\",\"code\":10,\"message\":\"Fatal: no repo\\nIs there one?\"}\n",
         "Fatal: no repo\nIs there one?"},
        {"plain lines around it", "warning one\n{\"message_type\":\"error\",\"message\":\"bad\"}\n",
         "warning one\nbad"},
        {"JSON without message_type stays", R"({"message":"x"})", R"({"message":"x"})"},
        {"not JSON at all", "{ broken", "{ broken"},
    };
    for (const auto& c : cases) EXPECT_EQ(stderr_error(c.err).message(), c.message) << c.name;
    // Codes 10 to 12 have a fixed meaning; a general failure such as 1 has none, so callers must
    // cope with an empty result.
    EXPECT_EQ(exit_code_meaning(10), "the repository does not exist");
    EXPECT_EQ(exit_code_meaning(11), "the repository could not be locked");
    EXPECT_EQ(exit_code_meaning(12), "wrong password");
    EXPECT_EQ(exit_code_meaning(1), std::nullopt);
}

}  // namespace
}  // namespace cofferlens::restic
