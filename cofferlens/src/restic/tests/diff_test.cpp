// restic diff's JSON lines, and a restic whose diff writes text only.
#include "cofferlens/src/restic/diff.hpp"

#include <gtest/gtest.h>

#include "cofferlens/src/restic/tests/path_override.hpp"

namespace cofferlens::restic {
namespace {

TEST(DiffArguments, AreTheExactWords) {
    EXPECT_EQ(diff_args("ab12", "-cd34"),
              (std::vector<std::string>{"diff", "--json", "--metadata", "--", "ab12", "-cd34"}));
}

TEST(ParseDiff, ChangeLinesInOrderOtherMessagesSkipped) {
    const std::string output =
        R"({"message_type":"change","path":"/a/","modifier":"U"})"
        "\n"
        R"({"message_type":"change","path":"/a/f1","modifier":"M"})"
        "\n\n"
        R"({"message_type":"change","path":"/a/glob[x] \u00fc","modifier":"-"})"
        "\r\n"
        R"({"message_type":"statistics","source_snapshot":"3ad15ad1","changed_files":1,"added":{"files":1}})"
        "\n"
        R"({"message_type":"change","path":"/c/","modifier":"+"})";
    const auto changes = parse_diff(output);
    ASSERT_TRUE(changes.has_value()) << changes.error().one_line();
    ASSERT_TRUE(changes->has_value());
    EXPECT_EQ(**changes,
              (std::vector<DiffChange>{
                  {"/a", true, "U"}, {"/a/f1", false, "M"}, {"/a/glob[x] \u00fc", false, "-"}, {"/c", true, "+"}}));
    const auto empty = parse_diff("");
    ASSERT_TRUE(empty.has_value() && empty->has_value());
    EXPECT_TRUE((*empty)->empty());
}

TEST(ParseDiff, TextOutputIsNoJsonAndBrokenJsonIsAnError) {
    // What a restic prints whose diff has no JSON output.
    const auto text = parse_diff("comparing snapshot 3ad15ad1 to 4fb8f4ad:\n\nM    /a/f1\n-    /a/f2\n");
    ASSERT_TRUE(text.has_value()) << text.error().one_line();
    EXPECT_FALSE(text->has_value());

    struct Case {
        const char* name;
        std::string output;
        std::string error;
    };
    const Case cases[] = {
        {"cut off", R"({"message_type":"change","path":"/a")", "line 1: "},
        {"no modifier", "{\"message_type\":\"change\",\"path\":\"/a\"}\n", "line 1: expected a string for `modifier`"},
        {"no path", "\n{\"message_type\":\"change\",\"modifier\":\"+\"}", "line 2: expected a path for `path`"},
        {"no type", "{\"path\":\"/a\"}", "line 1: missing field `message_type`"},
        {"text after JSON", "{\"message_type\":\"statistics\"}\nM    /a/f1", "line 2: "},
    };
    for (const Case& c : cases) {
        const auto result = parse_diff(c.output);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().message().rfind(c.error, 0), 0u) << c.name << ": " << result.error().message();
    }
}

TEST(FakeRestic, DiffWithoutJsonOutputIsNothingAndAFailedOneIsItsError) {
    const ChildSet children;
    const CancelFlag flag = std::make_shared<std::atomic<bool>>(false);
    {
        testing_support::FakeRestic fake("echo 'comparing snapshot a to b:'; echo; echo 'M    /f'");
        const auto changes = diff(children, {}, "a", "b", flag);
        ASSERT_TRUE(changes.has_value()) << changes.error().one_line();
        EXPECT_FALSE(changes->has_value());
    }
    {
        testing_support::FakeRestic fake("echo 'Fatal: no matching ID found for prefix \"zz\"' >&2; exit 1");
        const auto changes = diff(children, {}, "a", "zz", flag);
        ASSERT_FALSE(changes.has_value());
        EXPECT_EQ(changes.error().message(), "Fatal: no matching ID found for prefix \"zz\"");
    }
}

}  // namespace
}  // namespace cofferlens::restic
