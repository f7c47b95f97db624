// The pure pieces: target splitting, /proc parsing, line cutting, shell quoting, the parts of
// the aggregation script that depend on the log path and the times between reconnections.

#include <gtest/gtest.h>

#include "emberwick/internal/sshclient/aggregation_script.hpp"
#include "emberwick/internal/sshclient/host_load.hpp"
#include "emberwick/internal/sshclient/line_splitter.hpp"
#include "emberwick/internal/sshclient/link.hpp"
#include "emberwick/internal/sshclient/log_follow.hpp"
#include "emberwick/internal/sshclient/shell_quote.hpp"
#include "emberwick/internal/sshclient/ssh_config.hpp"
#include "emberwick/internal/sshclient/target.hpp"
#include "tests/support/process.hpp"

namespace emberwick::sshclient {
namespace {

// Gives fixed text to the functions that split, parse and quote, and compares the results without
// any server. Where only a shell can judge the result, as for quoting and for the find expression,
// a local bash runs it. Most tests walk a table of cases and name the failing one in the message.
// LineSplitter and LogFollow keep state between calls, so their tests feed text in pieces, take
// the finished lines out through next() and expect the same lines wherever the pieces were cut.
TEST(ParseTarget, SplitsAtTheFirstAt) {
    struct Case {
        std::string target, user, host;
    };
    for (const auto& c : {Case{"admin@host", "admin", "host"}, Case{"a@b@c", "a", "b@c"}, Case{"@host", "", "host"},
                          Case{"admin@", "admin", ""}, Case{"u@[2001:db8::1]", "u", "[2001:db8::1]"}}) {
        auto parsed = parseTarget(c.target);
        ASSERT_TRUE(parsed) << c.target;
        EXPECT_EQ(parsed->user, c.user) << c.target;
        EXPECT_EQ(parsed->host, c.host) << c.target;
    }
}

// The error shows the target so that it can be printed: quotes and backslashes are escaped, and
// control characters appear as \t, \n or \x1b instead of acting on the terminal. Valid UTF-8 such
// as é stays as it is, while a lone byte 0xff becomes \xff.
TEST(ParseTarget, WithoutAtQuotesTheTargetInTheError) {
    struct Case {
        std::string target, quoted;
    };
    for (const auto& c : {Case{"host", "\"host\""}, Case{"", "\"\""}, Case{"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
                          Case{"tab\there\n\x1b[31m", "\"tab\\there\\n\\x1b[31m\""},
                          Case{"caf\xc3\xa9 \xff", "\"caf\xc3\xa9 \\xff\""}}) {
        auto parsed = parseTarget(c.target);
        ASSERT_FALSE(parsed) << c.quoted;
        EXPECT_EQ(parsed.error().one_line(), "invalid target " + c.quoted + " \u2014 expected user@host");
    }
}

// The subtraction is done in kB and only its result divided: 3072 - 1000 = 2072 kB gives 2 MB
// used, where dividing first would give 3 - 0 = 3.
TEST(ParseMeminfo, TotalAndUsedInWholeMegabytes) {
    struct Case {
        std::string text;
        std::int64_t total, used;
    };
    // A line that does not scan is passed over and its figure stays 0, so MemAvailable: 1024 kB
    // alone gives 0 - 1024 kB, or -1 MB. Of two MemTotal lines that scan, the later counts: 8192
    // kB makes 8. Scanning needs a space or tab after the colon and the unit kB, but text after
    // that does no harm.
    for (const auto& c : {
             Case{"MemTotal:        3072 kB\nMemFree:  10 kB\nMemAvailable:    1000 kB\n", 3, 2},
             Case{"MemTotal: 3072 kB\n", 3, 3},  // no MemAvailable: all of it counts as used
             Case{"MemAvailable: 1024 kB\n", 0, -1},
             Case{"MemTotal:\t2048\tkB\nMemAvailable: 1024 kB", 2, 1},
             Case{"MemTotal:2048 kB\nMemTotal: 4096 MB\nMemAvailable: 1024 kB\n", 0, -1},  // neither scans
             Case{"MemTotal: 2048 kB\nMemTotal: 8192 kB trailing\nMemAvailable: x kB\n", 8, 8},
             Case{"", 0, 0},
             // Absurd figures wrap around instead of overflowing.
             Case{"MemTotal: -9223372036854775808 kB\nMemAvailable: 1 kB\n", -9007199254740992, 9007199254740991},
             Case{"MemTotal: 9223372036854775807 kB\nMemAvailable: -1 kB\n", 9007199254740991, -9007199254740992},
         }) {
        const auto figures = parseMeminfo(c.text);
        EXPECT_EQ(figures.totalMB, c.total) << c.text;
        EXPECT_EQ(figures.usedMB, c.used) << c.text;
    }
}

// From the first sample to the second, the first seven counters grow by 10, 0, 15, 70, 5, 0 and 0,
// which is 100. The fourth and fifth, idle and iowait, make up 75 of it, so 25 percent was busy.
// The eighth counter's 5 is left out; with it the share would be 30 of 105.
TEST(ParseCPUStat, BusyShareBetweenTheFirstTwoSamples) {
    const std::string first = "cpu  100 0 100 700 100 0 0 0 0 0\n";
    // Lines such as "cpu0" belong to single processors and must not pass for the total, which is
    // the line named just "cpu".
    const std::string perCpu = "cpu0 50 0 50 350 50 0 0\nintr 12345 1 2 3\nctxt 999\n";
    struct Case {
        std::string text;
        double busy;
    };
    // With one sample, or two equal ones, there is no time between them to share out, and the
    // result is 0 instead of a division by zero.
    for (const auto& c : {
             Case{first + perCpu + "cpu  110 0 115 770 105 0 0 5 0 0\n" + perCpu, 25.0}, Case{first + first, 0.0},
             Case{first + perCpu, 0.0}, Case{perCpu + perCpu, 0.0},
             Case{"cpu 1 2 3\ncpu 2 3 4\n", 0.0},          // too few counters: no sample
             Case{"cpu 0 0 0 0\ncpu 25 25 0 50\n", 50.0},  // four counters are enough
             Case{first + "cpu  110 0 115 770 105 0 0\n" + "cpu  999 0 0 0 0 0 0\n", 25.0},  // a third is ignored
         }) {
        EXPECT_DOUBLE_EQ(parseCPUStat(c.text), c.busy) << c.text;
    }
}

// Empties the splitter after each chunk, as a reader of a live stream would. Without `finish` a
// line still lacking its line feed is not returned.
std::vector<std::string> splitAll(const std::vector<std::string>& chunks, bool finish,
                                  std::uint64_t* skipped = nullptr) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    for (const auto& chunk : chunks) {
        splitter.append(chunk);
        while (auto line = splitter.next()) lines.push_back(*line);
    }
    // finish() says that no more text will come, which releases a last line without a line feed.
    if (finish) {
        splitter.finish();
        while (auto line = splitter.next()) lines.push_back(*line);
    }
    // Read at the end, so it covers the whole input and not just the last chunk.
    if (skipped != nullptr) *skipped = splitter.skipped();
    return lines;
}

// One carriage return before the line feed belongs to the line end, even when the two arrive in
// different chunks: "c\r" and "\nd\r\n" give "bc" and "d". A second one is content, so "x\r\r\n"
// gives "x\r". Finishing after a complete line adds no empty one.
TEST(LineSplitter, CutsLinesAcrossChunks) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(splitAll({"a\nb", "c\r", "\nd\r\n"}, false), (Lines{"a", "bc", "d"}));
    EXPECT_EQ(splitAll({"\n\nx\r\r\n"}, false), (Lines{"", "", "x\r"}));
    EXPECT_EQ(splitAll({"no line feed yet"}, false), Lines{});
    EXPECT_EQ(splitAll({"a\nlast without line feed"}, true), (Lines{"a", "last without line feed"}));
    EXPECT_EQ(splitAll({"a\n"}, true), Lines{"a"});
}

TEST(LineSplitter, DropsNulBytesAtTheStartOfALine) {
    using Lines = std::vector<std::string>;
    const std::string nul(1, '\0');
    // After an in-place truncation the writer's old offset reads back as NULs, in any amount.
    EXPECT_EQ(splitAll({std::string(3 * LineSplitter::kMaxLine, '\0'), "{\"status\":200}\n"}, false),
              Lines{"{\"status\":200}"});
    // The NULs before "a" come in two chunks and all go, the one between "a" and "b" stays. A line
    // of nothing but NULs and a line feed still counts as an empty line.
    EXPECT_EQ(splitAll({nul + nul, nul + "a" + nul + "b\n" + nul + "\n"}, false), (Lines{"a" + nul + "b", ""}));
    EXPECT_EQ(splitAll({"a\n" + nul + nul}, true), Lines{"a"}) << "NULs alone are no last line";
}

TEST(LineSplitter, SkipsAndCountsLinesOverOneMebibyteWithTheirLineFeed) {
    using Lines = std::vector<std::string>;
    // The cap includes the line feed: kMaxLine - 1 characters and the line feed just fit, kMaxLine
    // characters and the line feed are one byte over.
    const std::string fits(LineSplitter::kMaxLine - 1, 'f');
    const std::string over(LineSplitter::kMaxLine, 'x');
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        Lines lines;
        std::uint64_t skipped;
    };
    // A line that is too long must stay marked as such across reads: in the third case "yyy" and
    // "yy" arrive later and still belong to the skipped line, and "after" is the first to be
    // returned again.
    for (const auto& c : {
             Case{"fits with its line feed",
                  {fits.substr(0, 1000), fits.substr(1000) + "\n", "next\n"},
                  {fits, "next"},
                  0},
             Case{"over, in one read", {"ok\n" + over + "\nafter\n"}, {"ok", "after"}, 1},
             Case{"over, its end in later reads",
                  {"ok\n" + over, "yyy", "yy\nafter\n", "more\n"},
                  {"ok", "after", "more"},
                  1},
             Case{"two in a row", {over + "\n" + over + "\n", "after\n"}, {"after"}, 2},
             Case{"NULs do not count towards the cap", {std::string(10, '\0') + fits + "\n"}, {fits}, 0},
         }) {
        std::uint64_t skipped = 0;
        EXPECT_EQ(splitAll(c.chunks, false, &skipped), c.lines) << c.name;
        EXPECT_EQ(skipped, c.skipped) << c.name;
    }
}

// printf %s adds no line feed, so the output must equal the text exactly. The single quotes are
// the hard part, since a single-quoted shell string cannot contain one.
TEST(ShellQuote, BashReadsBackExactlyTheText) {
    for (const std::string text :
         {"plain", "", "with space", "it's", "''", "$HOME `id` $(id) \\n", "a\nb", "*?[]~#&;|<>"}) {
        const auto out = fixtures::run_ok({"bash", "-c", "printf %s " + shellQuote(text)});
        EXPECT_EQ(out, text);
    }
}

// The closing bracket needs no escape: once the opening one is a literal, it has nothing to close.
TEST(GlobEscape, PatternCharactersBecomeLiterals) {
    EXPECT_EQ(globEscape("a*b?c[d]e\\f.log"), "a\\*b\\?c\\[d]e\\\\f.log");
    EXPECT_EQ(globEscape("access.log"), "access.log");
}

// The leading "./" keeps a name such as -delete from being read as an option by the commands that
// get the path.
TEST(RemotePath, RelativePathsStartWithDotSlashAndNoneWithADash) {
    struct Case {
        std::string path, remote;
    };
    // A remote command starts in the home directory, so "~/logs" can become "./logs" without the
    // shell expanding anything. "~user" is not looked up and stays a plain name. A path that
    // already starts with "./" gets a second one, which names the same file.
    for (const auto& c : {
             Case{"/var/log/caddy/access.log", "/var/log/caddy/access.log"},
             Case{"access.log", "./access.log"},
             Case{"logs/access.log", "./logs/access.log"},
             Case{"-delete/x.log", "./-delete/x.log"},
             Case{"--version", "./--version"},
             Case{"~/logs/access.log", "./logs/access.log"},
             Case{"~user/access.log", "./~user/access.log"},
             Case{"./access.log", "././access.log"},
         }) {
        EXPECT_EQ(remotePath(c.path), c.remote) << c.path;
    }
}

// The extension starts at the last dot of the base name, so site.access.json splits into
// site.access and .json. A dot at the very start opens no extension: .log is all stem. A path
// without a slash gets "/" as its directory.
TEST(SplitLogPath, DirectoryBaseStemAndExtension) {
    struct Case {
        std::string path, dir, base, stem, ext;
    };
    for (const auto& c : {
             Case{"/var/log/caddy/access.log", "/var/log/caddy", "access.log", "access", ".log"},
             Case{"access.log", "/", "access.log", "access", ".log"},
             Case{"/access.log", "/", "access.log", "access", ".log"},
             Case{"/logs/.log", "/logs", ".log", ".log", ""},
             Case{"/logs/site.access.json", "/logs", "site.access.json", "site.access", ".json"},
             Case{"/logs/noext", "/logs", "noext", "noext", ""},
             Case{"/logs/", "/logs", "", "", ""},
         }) {
        const auto location = splitLogPath(c.path);
        EXPECT_EQ(location.dir, c.dir) << c.path;
        EXPECT_EQ(location.base, c.base) << c.path;
        EXPECT_EQ(location.stem, c.stem) << c.path;
        EXPECT_EQ(location.ext, c.ext) << c.path;
    }
}

TEST(NameTest, MatchesTheLogAndItsRotatedFormsOnly) {
    fixtures::TempDir dir("nametest");
    const std::vector<std::string> names = {"access.log",
                                            "access.log.1",
                                            "access.log.2.gz",
                                            "access-2024-05-01T10-00-00.000.log",
                                            "access-2024-05-01T10-00-00.000.log.gz",
                                            "error.log",
                                            "access.json",
                                            "xaccess.log",
                                            "access*.log",
                                            "access[1].log",
                                            "access[1].log.1"};
    for (const auto& name : names) fixtures::write_file(dir / name, "x\n");
    // Runs the expression through a real find in the directory. %f prints the bare file name, and
    // sort makes the result independent of the order in which find meets the files.
    const auto found = [&](const std::string& logName) {
        const auto location = splitLogPath(dir / logName);
        return fixtures::run_ok(
            {"bash", "-c",
             "cd " + shellQuote(dir.path()) + " && find . " + nameTest(location) + " -printf '%f\\n' | sort"});
    };
    EXPECT_EQ(found("access.log"),
              "access-2024-05-01T10-00-00.000.log\naccess-2024-05-01T10-00-00.000.log.gz\naccess.log\naccess.log.1\n"
              "access.log.2.gz\n");
    // Pattern characters in the name are literals, not wildcards.
    EXPECT_EQ(found("access*.log"), "access*.log\n");
    // As a pattern, access[1].log would match access1.log and not the file of that very name;
    // likewise an unescaped access*.log would also bring in access.log.
    EXPECT_EQ(found("access[1].log"), "access[1].log\naccess[1].log.1\n");
}

// The argument is the number of failures so far: 0 waits 1 second, 4 waits 16, and 5 would wait 32
// but is held at 30.
TEST(RetryDelay, DoublesFromOneSecondAndStaysAtThirty) {
    const std::vector<int> expected = {1, 2, 4, 8, 16, 30, 30, 30};
    for (int failed = 0; failed < static_cast<int>(expected.size()); ++failed)
        EXPECT_EQ(detail::retryDelay(failed).count(), expected[static_cast<std::size_t>(failed)]) << failed;
    // Doubling a thousand times would overflow any built-in integer, so the limit has to take
    // effect before the delay is computed in full.
    EXPECT_EQ(detail::retryDelay(1000).count(), 30);
}

TEST(LogFollow, CountsEachFilesBytesFromItsHeaderWhateverTheReadsSplit) {
    struct Case {
        std::string name, output;
        std::vector<std::string> lines;
        std::string inode;
        std::uint64_t offset;
        std::string gap;
    };
    // A header gives the inode and the offset at which the following bytes start, and each byte
    // after it moves the offset on, finished line or not: 100 plus the 12 bytes of
    // "one\ntwo\npart" is 112. Whatever comes before @script is ignored, even if it looks like a
    // header. In the third case @rest announces 8 bytes, "old\nhalf", so the next header is found
    // without a line feed before it, and "half" is ended as a line of its own.
    const std::vector<Case> cases = {
        {"the current log", "@script\n@file 12 100 abc\none\ntwo\npart", {"one", "two"}, "12", 112, ""},
        {"after what the login shell's start-up files print",
         "Welcome to web1\n@file 9\n@script\n@file 12 0\none\n",
         {"one"},
         "12",
         4,
         ""},
        {"the rest of a rotated log, then the new one",
         "@script\n@rest 7 50 8\nold\nhalf@file 8 0\nnew\n",
         {"old", "half", "new"},
         "8",
         4,
         ""},
        {"a rotated log that is gone",
         "@script\n@gone 7 50\n@file 8 0\nnew\n",
         {"new"},
         "8",
         4,
         "the rotated log is gone: what it held after byte 50 could not be read"},
    };
    for (const auto& c : cases) {
        // Reads of one byte cut the headers at each possible place, reads of three shift the cuts,
        // and the last size hands over everything at once.
        for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, c.output.size()}) {
            SCOPED_TRACE(c.name + ", reads of " + std::to_string(chunk));
            auto status = std::make_shared<StreamStatus>();
            detail::LogFollow follow("/log", {nullptr, status, {}});
            follow.beginSession();
            for (std::size_t at = 0; at < c.output.size(); at += chunk) {
                // substr shortens the last piece by itself when fewer than `chunk` bytes are left.
                const auto taken = follow.take(std::string_view(c.output).substr(at, chunk));
                ASSERT_TRUE(taken) << taken.error().one_line();
            }
            std::vector<std::string> lines;
            while (auto line = follow.splitter.next()) lines.push_back(*line);
            EXPECT_EQ(lines, c.lines);
            ASSERT_TRUE(follow.position());
            EXPECT_EQ(follow.position()->inode, c.inode);
            EXPECT_EQ(follow.position()->offset, c.offset);
            EXPECT_EQ(status->get().gap, c.gap);
        }
    }
}

TEST(LogFollow, OutputThatIsNoPositionStopsTheFollow) {
    // After @script a header must follow at once and be well formed. The cases are plain text, an
    // inode that is no number, a field too few, a field too many, and 200 characters with no line
    // feed, which must be refused without waiting for the line to end.
    for (const std::string& output :
         std::vector<std::string>{"hello\n", "@file x 1\n", "@rest 1 2\n", "@file 1 2 3 4\n", std::string(200, 'a')}) {
        detail::LogFollow follow("/log", {nullptr, std::make_shared<StreamStatus>(), {}});
        follow.beginSession();
        EXPECT_FALSE(follow.take("@script\n" + output)) << output;
    }
    // A shell that prints without end before the script, or a script that never starts.
    detail::LogFollow follow("/log", {nullptr, std::make_shared<StreamStatus>(), {}});
    follow.beginSession();
    EXPECT_FALSE(follow.take(std::string(70 * 1024, 'a')));
}

// The position read so far goes into the next command, so a reconnection resumes where the last
// session stopped.
TEST(LogFollow, TheNextSessionStartsFromThePositionRead) {
    detail::LogFollow follow("/var/log/it's.log", {nullptr, std::make_shared<StreamStatus>(), {}});
    // Before the first session there is no inode and no signature, and the offset is 0. The quote
    // in the file name is closed, escaped and opened again.
    EXPECT_NE(follow.command().find("p='/var/log/it'\\''s.log' d='/var/log' ino='' off=0 sig=''"), std::string::npos);
    follow.beginSession();
    ASSERT_TRUE(follow.take("@script\n@file 42 10 sum\nabc"));
    // The header's 10 plus the three bytes of "abc" make 13. The unfinished line counts as read,
    // so its bytes are not asked for twice.
    EXPECT_NE(follow.command().find("ino='42' off=13 sig='sum'"), std::string::npos) << follow.command();
}

// For web1 the first Host block sets name, user and port, and the second, which matches too, can
// add only ProxyJump. IdentityFile is the exception: its values add up. !web3 takes web3 out of
// the web* block, so it falls through to Host *. Host names match in any case, as WEB4 shows.
TEST(SshConfig, TheMatchingHostBlocksGiveTheFirstValueOfEachSetting) {
    // The lines under Match must not count towards the Host block above it, or WEB4 would get port
    // 1 instead of 22. Keywords work in any case and with "=" in place of the space, and quotes
    // let a key path contain a space.
    const std::string config =
        "# defaults before any Host apply everywhere\n"
        "IdentityFile ~/.ssh/everywhere\n"
        "Host web1 web2\n"
        "  HostName %h.example.com\n"
        "  user deploy\n"
        "  Port=2222\n"
        "  IdentityFile \"%d/keys/%h key\"\n"
        "Host web* !web3\n"
        "  HostName ignored-for-web1\n"
        "  User other\n"
        "  ProxyJump bastion\n"
        "Match host web1\n"
        "  Port 1\n"
        "Host *\n"
        "  Port 22\n"
        "  User fallback\n";
    struct Case {
        std::string host;
        // Empty when no matching block sets the value, which is not the same as a default filled
        // in.
        std::optional<std::string> hostName, user;
        std::optional<int> port;
        std::vector<std::string> keys;
        std::optional<std::string> proxyJump;
    };
    const std::vector<Case> cases = {
        {"web1", "web1.example.com", "deploy", 2222, {"/home/me/.ssh/everywhere", "/home/me/keys/web1 key"}, "bastion"},
        {"web3", std::nullopt, "fallback", 22, {"/home/me/.ssh/everywhere"}, std::nullopt},
        {"WEB4", "ignored-for-web1", "other", 22, {"/home/me/.ssh/everywhere"}, "bastion"},
        {"db", std::nullopt, "fallback", 22, {"/home/me/.ssh/everywhere"}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The home directory replaces both ~ and %d, and %h becomes the host asked for, so
        // "%d/keys/%h key" turns into "/home/me/keys/web1 key".
        const auto found = hostConfig(config, c.host, "/home/me", "me");
        EXPECT_EQ(found.hostName, c.hostName) << c.host;
        EXPECT_EQ(found.user, c.user) << c.host;
        EXPECT_EQ(found.port, c.port) << c.host;
        EXPECT_EQ(found.identityFiles, c.keys) << c.host;
        EXPECT_EQ(found.proxyJump, c.proxyJump) << c.host;
    }
    // 70000 lies above the highest port, 65535, and abc is no number; neither is taken, so the
    // port stays unset.
    EXPECT_FALSE(hostConfig("Host x\n  Port 70000\n  Port abc\n", "x", "/h", "u").port) << "no port out of range";
}

}  // namespace
}  // namespace emberwick::sshclient
