#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "emberwick/internal/parser/parse_line.hpp"

namespace emberwick::parser {
namespace {

// A request line with the given pieces spliced in; the defaults make a valid line.
std::string line(const std::string& status = R"("status":200)", const std::string& size = R"("size":1234)",
                 const std::string& host = R"("host":"alpha.test")") {
    return R"({"level":"info","ts":1700000000.25,"logger":"http.log.access","msg":"handled request",)"
           R"("request":{"remote_ip":"203.0.113.7","remote_port":"5555","proto":"HTTP/1.1","method":"GET",)" +
           host + R"(,"uri":"/a?b=1","headers":{"Accept":["*/*"]}},"duration":0.0125,)" + size + "," + status +
           R"(,"resp_headers":{"Server":["Caddy"]}})";
}

TEST(ParseLine, DecodesEveryFieldOfARequestLine) {
    const auto entry = ParseLine(line());
    ASSERT_TRUE(entry.has_value());
    EXPECT_DOUBLE_EQ(entry->Timestamp, 1700000000.25);
    EXPECT_EQ(entry->Level, "info");
    EXPECT_EQ(entry->Logger, "http.log.access");
    EXPECT_EQ(entry->Request.Method, "GET");
    EXPECT_EQ(entry->Request.URI, "/a?b=1");
    EXPECT_EQ(entry->Request.Host, "alpha.test");
    EXPECT_EQ(entry->Request.Proto, "HTTP/1.1");
    EXPECT_EQ(entry->Request.RemoteIP, "203.0.113.7");
    EXPECT_DOUBLE_EQ(entry->Duration, 0.0125);
    EXPECT_EQ(entry->Size, 1234);
    EXPECT_EQ(entry->Status, 200);
}

TEST(ParseLine, MissingKeysLeaveZeroValues) {
    const auto entry = ParseLine(R"({"request":{"host":"h"},"status":404})");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->Timestamp, 0);
    EXPECT_EQ(entry->Level, "");
    EXPECT_EQ(entry->Logger, "");
    EXPECT_EQ(entry->Request.Method, "");
    EXPECT_EQ(entry->Request.URI, "");
    EXPECT_EQ(entry->Request.Proto, "");
    EXPECT_EQ(entry->Request.RemoteIP, "");
    EXPECT_EQ(entry->Duration, 0);
    EXPECT_EQ(entry->Size, 0);
    EXPECT_EQ(entry->Status, 404);
}

TEST(ParseLine, NullLeavesTheZeroValue) {
    const auto entry = ParseLine(R"({"ts":null,"level":null,"request":{"host":"h","uri":null,"remote_ip":null},)"
                                 R"("duration":null,"size":null,"status":500})");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->Request.URI, "");
    EXPECT_EQ(entry->Size, 0);
    EXPECT_EQ(entry->Duration, 0);
}

TEST(ParseLine, AcceptsWhiteSpaceAroundTheObjectAndExtraKeys) {
    const std::string valid = line();
    const std::vector<std::string> lines = {
        "   " + valid + "  ",
        "\t" + valid + "\r\n",
        valid + "\r",
        "\xC2\xA0" + valid + "\xE3\x80\x80",  // NBSP before, ideographic space after
        R"({"request":{"host":"h","tls":{"resumed":false,"version":772,"proto":"h2"},)"
        R"("headers":{"Cookie":["a=b"],"X":["\"{}\""]}},"status":200,"bytes_read":0,)"
        R"("user_id":"","resp_headers":{"Content-Length":["12"]},"extra":[1,2,{"status":"x"}]})",
    };
    for (const std::string& text : lines) {
        const auto entry = ParseLine(text);
        ASSERT_TRUE(entry.has_value()) << text;
        EXPECT_NE(entry->Request.Host, "");
        EXPECT_EQ(entry->Status, 200) << text;
    }
}

TEST(ParseLine, RejectsEverythingButAWellTypedRequestLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"blanks", "   \t  "},
        {"plain text", "2024/05/01 10:00:00 [INFO] serving initial configuration"},
        {"array", R"([{"request":{"host":"h"},"status":200}])"},
        {"no request object", R"({"level":"info","msg":"started","status":200})"},
        {"empty host", line(R"("status":200)", R"("size":1)", R"("host":"")")},
        {"status 0", line(R"("status":0)")},
        {"status missing", line(R"("x":0)")},
        {"status as string", line(R"("status":"200")")},
        {"status with fraction", line(R"("status":200.0)")},
        {"status with exponent", line(R"("status":2e2)")},
        {"status out of range", line(R"("status":9223372036854775808)")},
        {"size with fraction", line(R"("status":200)", R"("size":12.5)")},
        {"size with exponent", line(R"("status":200)", R"("size":1E3)")},
        {"size out of range", line(R"("status":200)", R"("size":18446744073709551615)")},
        {"size as string", line(R"("status":200)", R"("size":"12")")},
        {"host as number", line(R"("status":200)", R"("size":1)", R"("host":5)")},
        {"host as object", line(R"("status":200)", R"("size":1)", R"("host":{"a":"b"})")},
        {"host as array", line(R"("status":200)", R"("size":1)", R"("host":["h"])")},
        {"host as boolean", line(R"("status":200)", R"("size":1)", R"("host":true)")},
        {"request as text", R"({"request":"GET /","status":200})"},
        {"level as number", R"({"level":3,"request":{"host":"h"},"status":200})"},
        {"ts as string", R"({"ts":"1700000000","request":{"host":"h"},"status":200})"},
        {"duration as string", R"({"duration":"0.1","request":{"host":"h"},"status":200})"},
        {"two objects", line() + line()},
        {"two objects with a blank", line() + " " + line()},
        {"text after the object", line() + " trailing"},
        {"truncated", line().substr(0, line().size() - 5)},
        {"malformed", R"({"request":{"host":"h"},"status":200,})"},
        {"invalid UTF-8", "{\"request\":{\"host\":\"h\xFF\"},\"status\":200}"},
        {"repeated key, last one badly typed", R"({"request":{"host":"h"},"status":200,"status":"x"})"},
    };
    for (const auto& [name, text] : cases) EXPECT_FALSE(ParseLine(text).has_value()) << name;
}

// In a read buffer the bytes after a line are the next line: the padded decoding may read
// them but must decode only the line itself.
TEST(ParseLinePadded, DecodesTheLineAloneWhateverFollowsIt) {
    const std::string next = R"(,"status":500,"request":{"host":"other.test"}})" + std::string(kLinePadding, '}');
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"request line", line()},
        {"request line and blanks", "  " + line() + "\t"},
        {"truncated before the last brace", line().substr(0, line().size() - 1)},
        {"status missing", line(R"("x":0)")},
        {"plain text", "not json"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string buffer = c.text + next;
        const auto padded = ParseLinePadded(std::string_view(buffer).substr(0, c.text.size()));
        const auto copied = ParseLine(c.text);
        ASSERT_EQ(padded.has_value(), copied.has_value());
        if (!padded) continue;
        EXPECT_EQ(padded->Request.Host, copied->Request.Host);
        EXPECT_EQ(padded->Status, copied->Status);
        EXPECT_EQ(padded->Size, copied->Size);
    }
}

TEST(ParseLine, ARepeatedKeyTakesItsLastValue) {
    const auto entry = ParseLine(R"({"request":{"host":"a","host":"b"},"status":200,"status":301})");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->Request.Host, "b");
    EXPECT_EQ(entry->Status, 301);
}

TEST(ParseLine, NumbersKeepTheirRange) {
    const auto entry =
        ParseLine(R"({"ts":1.7e9,"request":{"host":"h"},"duration":2.5,"size":9223372036854775807,"status":-1})");
    ASSERT_TRUE(entry.has_value());
    EXPECT_DOUBLE_EQ(entry->Timestamp, 1.7e9);
    EXPECT_DOUBLE_EQ(entry->Duration, 2.5);
    EXPECT_EQ(entry->Size, INT64_MAX);
    EXPECT_EQ(entry->Status, -1);
}

TEST(ParseLine, DecodesEscapesAndUnicodeInText) {
    const auto entry = ParseLine(R"({"request":{"host":"h","uri":"/caf\u00e9/\"q\"/\\/\ud83d\ude00/ü"},"status":200})");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->Request.URI, "/caf\xC3\xA9/\"q\"/\\/\xF0\x9F\x98\x80/\xC3\xBC");
}

// The quick walk decides the usual lines itself and must agree with the full parser on every
// line: each case is decoded both ways, and the verdict is the full parser's.
TEST(ParseLine, TheQuickWalkAgreesWithTheFullParser) {
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    // A value in a field that no figure reads must still be valid JSON.
    const auto other = [](const std::string& value) { return line(R"("status":200,"extra":)" + value); };
    std::vector<Case> cases = {
        {"plain line", line(), true},
        {"simple escapes", other(R"("\" \\ \/ \b \f \n \r \t")"), true},
        {"escape of a code point", other(R"("caf\u00E9 \u0041")"), true},
        {"surrogate pair", other(R"("\ud83d\ude00")"), true},
        {"lone high surrogate", other(R"("\ud83d")"), false},
        {"lone low surrogate", other(R"("\ude00x")"), false},
        {"unknown escape", other(R"("\x41")"), false},
        {"short code point", other(R"("\u12")"), false},
        {"code point not hex", other(R"("\u12G4")"), false},
        {"backslash outside a string", other(R"(\"a")"), false},
        {"control character in a string", other("\"a\tb\""), false},
        {"escaped host", line(R"("status":200)", R"("size":1)", R"("host":"ex\u0061mple.test")"), true},
        {"escaped key", R"({"request":{"host":"h"},"st\u0061tus":404})", true},
        {"headers", other(R"({"A":["x"],"B":["\"q\""],"C":["y","z"],"D":[]})"), true},
        {"header array not closed", other(R"({"A":["x"}})"), false},
        {"header array with a trailing comma", other(R"({"A":["x",]})"), false},
        {"header with a bad escape", other(R"({"A":["\q"]})"), false},
        {"nested values", other(R"([[], {}, [1, -2.5e-3, true, false, null, {"a": [{}]}]])"), true},
        {"deep nesting", other(std::string(40, '[') + std::string(40, ']')), true},
        {"nesting beyond the limit", other(std::string(1100, '[') + std::string(1100, ']')), false},
        {"negative zero size", line(R"("status":200)", R"("size":-0)"), true},
        {"nineteen-digit size", line(R"("status":200)", R"("size":1000000000000000000)"), true},
        {"size beyond the signed range", line(R"("status":200)", R"("size":9223372036854775808)"), false},
        {"twenty-digit number", other("12345678901234567890"), true},
        {"twenty-one-digit number", other("123456789012345678901"), false},
        {"overflowing number", other("1e400"), false},
        {"underflowing number", other("1e-400"), true},
        {"leading zero", other("012"), false},
        {"point without digits", other("1."), false},
        {"exponent without digits", other("1e"), false},
        {"bare minus", other("-"), false},
        {"leading point", other(".5"), false},
        {"number run into text", other("1x"), false},
        {"cut literal", other("tru"), false},
        {"literal run into text", other("nulls"), false},
        {"missing colon", R"({"request":{"host":"h"},"status" 200})", false},
        {"missing comma", R"({"request":{"host":"h"} "status":200})", false},
        {"trailing comma in an array", other("[1,]"), false},
        {"unclosed array", other("[1"), false},
        {"mismatched brackets", other("[1}"), false},
        {"unclosed object", R"({"request":{"host":"h"},"status":200)", false},
    };
    // Times and durations of every kind: the quick reading of short decimals must give the
    // same double as the full parser's, to the last bit.
    std::vector<std::string> numbers;
    char text[64];
    for (int decimals = 1; decimals <= 9; ++decimals) {
        for (int k = 0; k < 200; ++k) {
            std::snprintf(text, sizeof text, "%.*f", decimals, 1714557600 + k * 0.0137);
            numbers.emplace_back(text);
            std::snprintf(text, sizeof text, "%.*f", decimals, k * 0.000137);
            numbers.emplace_back(text);
        }
    }
    for (const std::string& number : numbers) {
        cases.push_back({"generated decimal",
                         R"({"ts":)" + number + R"(,"duration":)" + number + R"(,"request":{"host":"h"},"status":200})",
                         true});
    }
    for (const char* number :
         {"1714557600.0137000", "1714557600.0137227", "0.019496000", "-0.0", "0.1", "2.5", "9007199254.740993",
          "123456789.1234567890123", "0.0000000000000000000001", "1e-3", "17145576000137000.5", "42"}) {
        cases.push_back({number,
                         std::string(R"({"ts":)") + number + R"(,"duration":)" + number +
                             R"(,"request":{"host":"h"},"status":200})",
                         true});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto quick = ParseLine(c.text);
        const auto full = ParseLineFully(c.text);
        EXPECT_EQ(full.has_value(), c.accepted);
        ASSERT_EQ(quick.has_value(), full.has_value());
        if (!quick) continue;
        EXPECT_EQ(quick->Request.Host, full->Request.Host);
        EXPECT_EQ(quick->Request.RemoteIP, full->Request.RemoteIP);
        EXPECT_EQ(quick->Request.URI, full->Request.URI);
        EXPECT_EQ(quick->Status, full->Status);
        EXPECT_EQ(quick->Size, full->Size);
        EXPECT_EQ(quick->Timestamp, full->Timestamp);
        EXPECT_EQ(quick->Duration, full->Duration);
    }
}

TEST(ParseLine, ThreadsDecodeIndependently) {
    std::vector<std::thread> threads;
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &good] {
            const std::string host = "host" + std::to_string(t) + ".test";
            // A long line now and then makes each thread's decoder grow while others run.
            const std::string uri(static_cast<std::size_t>(1000 * (t + 1)), 'a' + static_cast<char>(t));
            const std::string text = R"({"request":{"host":")" + host + R"(","uri":"/)" + uri + R"("},"status":)" +
                                     std::to_string(200 + t) + "}";
            for (int i = 0; i < 2000; ++i) {
                const auto entry = ParseLine(i % 2 ? text : "not json");
                if (i % 2 && entry && entry->Request.Host == host && entry->Status == 200 + t &&
                    entry->Request.URI.size() == uri.size() + 1)
                    ++good[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int count : good) EXPECT_EQ(count, 1000);
}

}  // namespace
}  // namespace emberwick::parser
