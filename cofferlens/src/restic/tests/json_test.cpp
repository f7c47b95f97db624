#include "cofferlens/src/restic/json.hpp"
#include "cofferlens/src/restic/runner.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace cofferlens::restic {
namespace {

constexpr const char* full_snapshot =
    R"({"time":"2024-05-01T10:00:00.5+02:00","tree":"ab","paths":["/home","/etc"],"hostname":"alpha",)"
    R"("username":"ann","uid":1000,"tags":["daily","x"],"id":"abcdef0123","short_id":"abcdef01"})";

TEST(ParseSnapshots, DecodesEveryFieldAndIgnoresOthers) {
    const auto list = parse_snapshots(std::string("[") + full_snapshot + "]");
    ASSERT_TRUE(list.has_value()) << list.error().one_line();
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->front(),
              (Snapshot{"abcdef01", "2024-05-01T10:00:00.5+02:00", "alpha", "ann", {"/home", "/etc"}, {"daily", "x"}}));
}

TEST(ParseSnapshots, NullAndEmptyArrayGiveNothingAndOrderIsKept) {
    for (const char* text : {"null", "[]", " [ ] "}) {
        const auto list = parse_snapshots(text);
        ASSERT_TRUE(list.has_value()) << text;
        EXPECT_TRUE(list->empty()) << text;
    }
    const auto two =
        parse_snapshots(R"([{"short_id":"b","time":"1","hostname":"h","username":"u","paths":[]},)"
                        R"({"short_id":"a","time":"2","hostname":"h","username":"u","paths":["/"],"tags":[]}])");
    ASSERT_TRUE(two.has_value()) << two.error().one_line();
    ASSERT_EQ(two->size(), 2u);
    EXPECT_EQ(two->at(0).short_id, "b");
    EXPECT_TRUE(two->at(0).tags.empty());
    EXPECT_EQ(two->at(1).paths, std::vector<std::string>{"/"});
}

struct BadCase {
    std::string text;
    std::string error;  // expected message of the JSON reader's error
};

// Test listings name a case by its input, on one line and the same on every run.
void PrintTo(const BadCase& c, std::ostream* os) {
    for (const char ch : c.text) {
        if (ch >= 0x20 && ch < 0x7f) *os << ch;
        else
            *os << "\\x"
                << "0123456789ABCDEF"[(ch >> 4) & 0xF] << "0123456789ABCDEF"[ch & 0xF];
    }
}

class ParseSnapshotsRejects : public testing::TestWithParam<BadCase> {};

TEST_P(ParseSnapshotsRejects, WithTheReason) {
    const auto list = parse_snapshots(GetParam().text);
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error().message(), GetParam().error);
}

const std::string base = R"("short_id":"a","time":"t","hostname":"h","paths":["/"])";

INSTANTIATE_TEST_SUITE_P(
    Table, ParseSnapshotsRejects,
    testing::Values(
        BadCase{"[{" + base + "}]", "missing field `username`"},
        BadCase{"[{" + base + R"(,"username":null}])", "expected a string for `username`"},
        BadCase{"[{" + base + R"(,"username":"u","tags":null}])", "expected a list of strings for `tags`"},
        BadCase{"[{" + base + R"(,"username":"u","tags":[1]}])", "expected a string for `tags`"},
        BadCase{"[{" + base + R"(,"username":"u","time":"t2"}])", "duplicate field `time`"},
        BadCase{R"([{"short_id":"a","time":"t","hostname":"h","username":"u","paths":"/"}])",
                "expected a list of strings for `paths`"},
        BadCase{R"({"short_id":"a"})", "expected null or a list of snapshots"},
        BadCase{"[1]", "expected a snapshot object"},
        BadCase{
            "[] []",
            "The JSON document has an improper structure: missing or superfluous commas, braces, missing keys, etc."},
        BadCase{
            "[",
            "The JSON document has an improper structure: missing or superfluous commas, braces, missing keys, etc."}));

TEST(ParseSnapshots, UnknownKeysMayRepeatAndHoldAnything) {
    const auto list = parse_snapshots("[{" + base + R"(,"username":"u","x":null,"x":[{"y":1}]}])");
    ASSERT_TRUE(list.has_value()) << list.error().one_line();
    EXPECT_EQ(list->size(), 1u);
}

TEST(LsLineParser, DecodesNodeAndSnapshotLines) {
    LsLineParser parser;
    const auto node = parser.parse(
        R"({"name":"a.txt","type":"file","path":"/d/a.txt","uid":0,"size":18446744073709551615,"struct_type":"node",)"
        R"("mtime":"2024-05-01T12:34:56.1+02:00"})");
    ASSERT_TRUE(node.has_value()) << node.error().one_line();
    EXPECT_EQ(*node, (LsLine{"node", "file", "/d/a.txt", 18446744073709551615ull, "2024-05-01T12:34:56.1+02:00"}));
    const auto snap = parser.parse(R"({"time":"t","paths":["/d"],"struct_type":"snapshot","id":"x"})");
    ASSERT_TRUE(snap.has_value()) << snap.error().one_line();
    EXPECT_EQ(*snap, (LsLine{"snapshot", std::nullopt, std::nullopt, std::nullopt}));
    const auto nulls = parser.parse(R"({"struct_type":"node","type":null,"path":null,"size":null})");
    ASSERT_TRUE(nulls.has_value()) << nulls.error().one_line();
    EXPECT_EQ(*nulls, (LsLine{"node", std::nullopt, std::nullopt, std::nullopt}));
    const auto zero = parser.parse(R"({"struct_type":"node","size":0})");
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ(zero->size, 0u);
}

class LsLineRejects : public testing::TestWithParam<BadCase> {};

TEST_P(LsLineRejects, WithTheReason) {
    LsLineParser parser;
    const auto line = parser.parse(GetParam().text);
    ASSERT_FALSE(line.has_value()) << GetParam().text;
    EXPECT_EQ(line.error().message(), GetParam().error);
}

const std::string size_error = "expected a non-negative 64-bit integer for `size`";

INSTANTIATE_TEST_SUITE_P(
    Table, LsLineRejects,
    testing::Values(
        BadCase{R"({"path":"/a"})", "missing field `struct_type`"},
        BadCase{R"({"struct_type":null})", "expected a string for `struct_type`"},
        BadCase{R"({"struct_type":"node","path":"/a","path":"/b"})", "duplicate field `path`"},
        BadCase{R"({"struct_type":"node","type":null,"type":"dir"})", "duplicate field `type`"},
        BadCase{R"({"struct_type":"node","path":7})", "expected a string for `path`"},
        BadCase{R"({"struct_type":"node","size":-1})", size_error},
        BadCase{R"({"struct_type":"node","size":12.5})", size_error},
        BadCase{R"({"struct_type":"node","size":1e3})", size_error},
        BadCase{R"({"struct_type":"node","size":"12"})", size_error},
        BadCase{R"([{"struct_type":"node"}])", "expected an ls object"},
        BadCase{
            R"({"struct_type":"node"} x)",
            "The JSON document has an improper structure: missing or superfluous commas, braces, missing keys, etc."}));

TEST(LsLineParser, SizeBeyondSixtyFourBitsIsAnError) {
    LsLineParser parser;
    const auto line = parser.parse(R"({"struct_type":"node","size":18446744073709551616})");
    EXPECT_FALSE(line.has_value());
}

}  // namespace
}  // namespace cofferlens::restic

namespace cofferlens::restic {
namespace {

TEST(SnapshotSummary, NewerResticsSummaryIsDecodedByName) {
    const auto list = parse_snapshots(
        R"([{"time":"t","paths":[],"hostname":"h","username":"u","short_id":"s","summary":{"backup_start":"a",)"
        R"("backup_end":"b","files_new":3,"files_changed":1,"files_unmodified":7,"dirs_new":4,"data_added":2465,)"
        R"("total_files_processed":11,"total_bytes_processed":10}}])");
    ASSERT_TRUE(list) << list.error().one_line();
    EXPECT_EQ(list->at(0).summary, (SnapshotSummary{3, 1, 7, 11, 10, 2465, "a", "b"}));
    struct Case {
        const char* name;
        const char* summary;
        const char* error;
    };
    const Case bad[] = {
        {"not an object", "[]", "expected an object for `summary`"},
        {"negative count", R"({"files_new":-1})", "expected a non-negative 64-bit integer for `files_new`"},
        {"twice", R"({"data_added":1,"data_added":2})", "duplicate field `data_added`"},
    };
    for (const auto& c : bad) {
        const auto parsed = parse_snapshots(std::string(R"([{"time":"t","paths":[],"hostname":"h","username":"u",)") +
                                            R"("short_id":"s","summary":)" + c.summary + "}]");
        ASSERT_FALSE(parsed) << c.name;
        EXPECT_EQ(parsed.error().one_line(), c.error) << c.name;
    }
    EXPECT_FALSE(parse_snapshots(R"([{"time":"t","paths":[],"hostname":"h","username":"u","short_id":"s",)"
                                 R"("summary":null}])")
                     ->at(0)
                     .summary);
}

TEST(FindOutput, MatchesOfEverySnapshotInResticsOrder) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<FoundNode> expected;
    };
    const FoundNode a{"aaaa1111ffff", "/d/a.txt", "file", 3, "2024-05-01T12:00:00Z"};
    const FoundNode b{"bbbb2222ffff", "/d", "dir", std::nullopt, std::nullopt};
    const Case cases[] = {
        {"one array (restic 0.14)",
         R"([{"matches":[{"path":"/d/a.txt","type":"file","size":3,"mtime":"2024-05-01T12:00:00Z","uid":0}],)"
         R"("hits":1,"snapshot":"aaaa1111ffff"},{"matches":[{"path":"/d","type":"dir"}],"snapshot":"bbbb2222ffff"}])",
         {a, b}},
        {"one object per line",
         "{\"snapshot\":\"aaaa1111ffff\",\"matches\":[{\"path\":\"/d/a.txt\",\"type\":\"file\",\"size\":3,"
         "\"mtime\":\"2024-05-01T12:00:00Z\"}]}\n{\"snapshot\":\"bbbb2222ffff\",\"matches\":[{\"path\":\"/d\","
         "\"type\":\"dir\"}]}\n",
         {a, b}},
        {"nothing found", "[]", {}},
        {"null", "null", {}},
        {"a snapshot without matches", R"([{"snapshot":"aaaa1111ffff","matches":null,"hits":0}])", {}},
    };
    for (const auto& c : cases) {
        const auto found = parse_find(c.text);
        ASSERT_TRUE(found) << c.name << ": " << found.error().one_line();
        EXPECT_EQ(*found, c.expected) << c.name;
    }
}

TEST(FindOutput, MalformedOutputIsAnError) {
    struct Case {
        const char* name;
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"no snapshot", R"([{"matches":[]}])", "missing field `snapshot`"},
        {"no path", R"([{"snapshot":"a","matches":[{"type":"file"}]}])", "missing field `path`"},
        {"size as text", R"([{"snapshot":"a","matches":[{"path":"/x","size":"3"}]}])",
         "expected a non-negative 64-bit integer for `size`"},
        {"matches not a list", R"([{"snapshot":"a","matches":{}}])", "expected a list for `matches`"},
        {"a number", "[1]", "expected a find result object"},
    };
    for (const auto& c : cases) {
        const auto found = parse_find(c.text);
        ASSERT_FALSE(found) << c.name;
        EXPECT_EQ(found.error().one_line(), c.error) << c.name;
    }
}

TEST(FindOutput, PatternsAndArguments) {
    EXPECT_EQ(find_pattern("needle"), "*needle*");
    EXPECT_EQ(find_pattern("*.jpg"), "*.jpg");
    EXPECT_EQ(find_pattern("IMG_00[0-9]"), "IMG_00[0-9]");
    EXPECT_EQ(find_args("-rf"), (std::vector<std::string>{"find", "--json", "--ignore-case", "--", "-rf"}));
}

}  // namespace
}  // namespace cofferlens::restic
