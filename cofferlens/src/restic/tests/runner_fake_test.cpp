// Cases that real restic cannot be made to produce: a stand-in `restic` script on PATH.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "cofferlens/src/restic/child_process.hpp"
#include "cofferlens/src/restic/dump.hpp"
#include "cofferlens/src/restic/runner.hpp"
#include "cofferlens/src/restic/tests/path_override.hpp"

namespace cofferlens::restic {
namespace {

// The children every call of this file starts.
const ChildSet children;

using testing_support::FakeRestic;
using testing_support::process_exists;

// Makes an unset flag. It is shared so that the thread making the call and the thread cancelling
// it hold the same atomic.
CancelFlag new_flag() { return std::make_shared<std::atomic<bool>>(false); }

// Waits up to ten seconds for a script to write its pid. On a timeout it records a failure and
// returns 0; signal 0 to pid 0 addresses the caller's own process group, so process_exists(0) is
// true and a later check that the child is gone fails as well.
pid_t read_pid(const std::string& path) {
    pid_t pid = 0;
    EXPECT_TRUE(fixtures::wait_until(
        [&] {
            if (!std::filesystem::exists(path)) return false;
            const std::string text = fixtures::read_file(path);
            // The shell creates the file before echo writes into it. Only the closing newline
            // shows that the number is complete; an empty text would make stol throw.
            if (text.empty() || text.back() != '\n') return false;
            pid = static_cast<pid_t>(std::stol(text));
            return true;
        },
        std::chrono::seconds(10)));
    return pid;
}

// Holds no single quote, backslash or percent sign, so it can stand between single quotes in a
// script and also inside a printf format.
const std::string node_line = R"({"name":"f","type":"file","path":"/d/f","size":1,"struct_type":"node"})";

TEST(FakeRestic, MillionLineListingIsReadWhole) {
    // head ends after a million lines and closes the pipe, which stops yes. The script's exit
    // status is that of head, the last command of the pipeline, and so 0.
    FakeRestic fake("yes '" + node_line + "' | head -n 1000000");
    const auto lines = ls(children, {}, "id", new_flag());
    ASSERT_TRUE(lines.has_value()) << lines.error().one_line();
    ASSERT_EQ(lines->size(), 1000000u);
    // The values are the record's struct_type, type, path and size.
    EXPECT_EQ(lines->back(), (LsLine{"node", "file", "/d/f", 1}));
}

// Each call has to drain both streams together. If it read standard output to its end first, the
// script would block on the full error pipe and neither side could go on.
TEST(FakeRestic, ChattyErrorStreamNeverBlocks) {
    // 4 MiB on the error stream before any output: far more than a pipe holds.
    FakeRestic fake(
        "head -c 4194304 /dev/zero | tr '\\0' x >&2\n"
        "case $1 in snapshots) echo null;; ls) echo '" +
        node_line + "';; restore) echo done;; esac");
    const auto snaps = snapshots(children, {});
    ASSERT_TRUE(snaps.has_value()) << snaps.error().one_line();
    // restic's null means a list with no snapshots and is not a parse error.
    EXPECT_TRUE(snaps->empty());
    const auto lines = ls(children, {}, "id", new_flag());
    ASSERT_TRUE(lines.has_value()) << lines.error().one_line();
    EXPECT_EQ(lines->size(), 1u);
    // The target is a directory that exists, because restore also checks the disk after restic has
    // ended with 0.
    const auto out = restore(children, {}, "id", fake.dir().path(), {}, new_flag());
    ASSERT_TRUE(out.has_value()) << out.error().one_line();
    EXPECT_EQ(*out, "done");
}

TEST(FakeRestic, HugeErrorTextIsCappedAndTheRestCounted) {
    // 4 MiB of errors: the first 64 KiB are kept and the rest is counted, not stored.
    FakeRestic fake("printf 'Fatal: https://u:pw@h/ down\\n' >&2; head -c 4194304 /dev/zero | tr '\\0' x >&2; exit 1");
    const std::string text = snapshots(children, {}).error().message();
    const std::string first_line = "Fatal: https://u:***@h/ down\n";
    ASSERT_TRUE(text.starts_with(first_line)) << text.substr(0, 80);
    // The limit applies to the raw text, before the password is masked. The raw first line has 28
    // bytes and the masked one 29, so with 64 KiB kept there is room for 65536 - 28 = 65508 of the
    // x bytes.
    const std::size_t kept = ChildProcess::error_text_limit - (first_line.size() - 1);  // "***" was "pw"
    // The count also refers to raw bytes: 4194304 + 28 - 65536 = 4128796 are reported as not
    // shown.
    const std::string tail = "\n… " + std::to_string(4194304 + first_line.size() - 1 - ChildProcess::error_text_limit) +
                             " more bytes not shown";
    EXPECT_TRUE(text.ends_with(tail)) << text.substr(text.size() - 60);
    EXPECT_EQ(text.size(), first_line.size() + kept + tail.size());
}

TEST(FakeRestic, FailureWithoutMessageInAllThree) {
    // Three ways to fail without a word: no output at all, only whitespace, which trims to
    // nothing, and death by a signal, which leaves no exit code.
    for (const char* body : {"exit 3", "echo ' ' >&2; printf '\\n\\t\\n' >&2; exit 1", "kill -9 $$"}) {
        FakeRestic fake(body);
        const auto snaps = snapshots(children, {});
        ASSERT_FALSE(snaps.has_value()) << body;
        EXPECT_EQ(snaps.error().message(), "restic failed without an error message");
        const auto lines = ls(children, {}, "id", new_flag());
        ASSERT_FALSE(lines.has_value());
        EXPECT_EQ(lines.error().message(), "restic failed without an error message");
        // The target is never filled, but the failure of restic itself is what gets reported, not
        // the missing files.
        const auto out = restore(children, {}, "id", "/t", {}, new_flag());
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error().message(), "restic failed without an error message");
    }
}

TEST(FakeRestic, FailureMessageIsPassedOnTrimmedEvenAfterOutput) {
    // Output that parses does not rescue a call: the exit status of 1 decides, and the error text
    // becomes the message. Only its outer whitespace goes; the line break between first and second
    // stays.
    FakeRestic fake("if [ $1 = ls ]; then echo '" + node_line +
                    "'; else echo '[]'; fi\n"
                    "printf '  Fatal: first\\nsecond  \\n' >&2; exit 1");
    for (const auto& error : {snapshots(children, {}).error(), ls(children, {}, "id", new_flag()).error(),
                              restore(children, {}, "id", "/t", {"/x"}, new_flag()).error()}) {
        EXPECT_EQ(error.message(), "Fatal: first\nsecond");
        // restic's text is itself the message here, so there is nothing left to hang below it as a
        // cause.
        EXPECT_EQ(error.cause(), nullptr);
    }
}

TEST(FakeRestic, InvalidUtf8) {
    {
        // In the error stream: each bad byte replaced, the text never dropped.
        FakeRestic fake("printf 'bad \\377 text\\n' >&2; exit 1");
        // The script's \377 is the byte 0xFF, which can never occur in UTF-8. It becomes one
        // U+FFFD and the words around it survive.
        EXPECT_EQ(snapshots(children, {}).error().message(), "bad \uFFFD text");
        EXPECT_EQ(ls(children, {}, "id", new_flag()).error().message(), "bad \uFFFD text");
        EXPECT_EQ(restore(children, {}, "id", "/t", {}, new_flag()).error().message(), "bad \uFFFD text");
    }
    {
        // In the listing: a read error; the child, still running, is killed and reaped.
        FakeRestic fake("echo $$ > " + std::string("\"$(dirname \"$0\")/pid\"") + "; echo '" + node_line +
                        "'; printf '{\"struct_type\":\"node\",\"path\":\"/\\377\"}\\n'; exec sleep 1000");
        const auto lines = ls(children, {}, "id", new_flag());
        ASSERT_FALSE(lines.has_value());
        EXPECT_EQ(lines.error().one_line(), "failed to read restic ls output: stream did not contain valid UTF-8");
        // process_exists is true for a zombie too, so this shows that the child was reaped and not
        // merely killed.
        EXPECT_FALSE(process_exists(read_pid(fake.file("pid"))));
    }
    {
        // In restore's output: replaced as well.
        FakeRestic fake("printf 'Summary: \\377\\n'");
        const auto out = restore(children, {}, "id", fake.dir().path(), {}, new_flag());
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(*out, "Summary: \uFFFD");
    }
}

TEST(FakeRestic, LsParseErrorKillsAndReapsTheChild) {
    // exec replaces the shell, so the pid written by $$ is also that of the sleep. The sleep keeps
    // the output open after the bad line, so ls must act on the parse error at once instead of
    // waiting for the stream to end.
    FakeRestic fake("echo $$ > \"$(dirname \"$0\")/pid\"; echo '" + node_line + "'; echo 'not json'; exec sleep 1000");
    const auto lines = ls(children, {}, "id", new_flag());
    ASSERT_FALSE(lines.has_value());
    EXPECT_EQ(lines.error().message(), "failed to parse restic ls output");
    // The parser's own complaint is kept as the cause, below a message that names the step that
    // failed.
    ASSERT_NE(lines.error().cause(), nullptr);
    EXPECT_FALSE(process_exists(read_pid(fake.file("pid"))));
}

TEST(FakeRestic, LsSkipsBlankLinesKeepsOtherRecordsAndTakesAnUnterminatedLastLine) {
    // printf makes five lines of this: a record ending in CR LF, an empty line, one of blanks and
    // a CR, the node, and a record with no newline at its end. Three of them are records.
    FakeRestic fake("printf '{\"struct_type\":\"snapshot\"}\\r\\n\\n   \\r\\n" + node_line +
                    "\\n{\"struct_type\":\"other\",\"path\":\"/p\"}'");
    const auto lines = ls(children, {}, "id", new_flag());
    ASSERT_TRUE(lines.has_value()) << lines.error().one_line();
    ASSERT_EQ(lines->size(), 3u);
    EXPECT_EQ(lines->at(0).struct_type, "snapshot");
    EXPECT_EQ(lines->at(1).path, "/d/f");
    // Fields that the record leaves out are nullopt, not empty strings or zero.
    EXPECT_EQ(lines->at(2), (LsLine{"other", std::nullopt, "/p", std::nullopt}));
}

TEST(FakeRestic, CancelledBeforeTheFirstLine) {
    FakeRestic fake("exec sleep 1000");
    auto flag = new_flag();
    // The flag is set before the call, so ls must find it although the script never prints a line
    // that would wake a reader.
    flag->store(true);
    const auto lines = ls(children, {}, "id", flag);
    ASSERT_FALSE(lines.has_value());
    EXPECT_EQ(lines.error().message(), "cancelled");
    // The script turns itself into sleep by exec, so one left behind would be a direct child of
    // this process and show up under that name.
    EXPECT_TRUE(testing_support::children_named("sleep").empty());
}

// Starts `call` on a thread, waits for the child's pid, sets the flag and returns the
// result together with whether the child still existed when the call returned.
template <typename Call>
auto cancel_while_running(const FakeRestic& fake, Call call) {
    // A fake can serve several calls. With the pid file of the previous call still there, read_pid
    // would return the old pid and the flag could be set before the new child had started.
    std::filesystem::remove(fake.file("pid"));
    auto flag = new_flag();
    // Optional because the result only comes into being on the worker thread, and it is taken out
    // after the join.
    std::optional<decltype(call(flag))> result;
    std::thread worker([&] { result = call(flag); });
    // Waiting for the pid before setting the flag makes sure that the call is interrupted with its
    // child running, not before the start.
    const pid_t pid = read_pid(fake.file("pid"));
    EXPECT_TRUE(process_exists(pid));
    const auto cancelled_at = std::chrono::steady_clock::now();
    flag->store(true);
    worker.join();
    const auto took = std::chrono::steady_clock::now() - cancelled_at;
    // Looked at right after the join with no waiting, so a child that is reaped only later counts
    // as left behind.
    const bool child_left = process_exists(pid);
    // Generous: the flag is looked at every 50 ms; this only catches a call that ignores it.
    EXPECT_LT(took, std::chrono::seconds(2));
    return std::make_pair(std::move(*result), child_left);
}

TEST(FakeRestic, SilentHangingChildIsKilledOnCancellation) {
    // With no output at all, a plain blocking read would sit here for 1000 seconds; the call has
    // to look at the flag while it waits.
    FakeRestic fake("echo $$ > \"$(dirname \"$0\")/pid\"; exec sleep 1000");
    auto [lines, ls_child_left] =
        cancel_while_running(fake, [](const CancelFlag& f) { return ls(children, {}, "id", f); });
    ASSERT_FALSE(lines.has_value());
    EXPECT_EQ(lines.error().message(), "cancelled");
    EXPECT_FALSE(ls_child_left);

    // The same script serves restore, which must stop its child in the same way but words the
    // message differently.
    auto [out, restore_child_left] =
        cancel_while_running(fake, [](const CancelFlag& f) { return restore(children, {}, "id", "/t", {}, f); });
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().message(), "restore cancelled");
    EXPECT_FALSE(restore_child_left);
}

TEST(FakeRestic, StreamingListingIsCancelledBetweenLines) {
    // yes never pauses, so there is always something to read. A flag looked at only when the pipe
    // runs dry would never be seen; it has to be checked between lines as well.
    FakeRestic fake("echo $$ > \"$(dirname \"$0\")/pid\"; exec yes '" + node_line + "'");
    auto [lines, child_left] =
        cancel_while_running(fake, [](const CancelFlag& f) { return ls(children, {}, "id", f); });
    ASSERT_FALSE(lines.has_value());
    EXPECT_EQ(lines.error().message(), "cancelled");
    EXPECT_FALSE(child_left);
}

TEST(FakeRestic, ArgumentsEnvironmentAndStandardInput) {
    // Records each argument on its own line, then chosen variables and where stdin points:
    // never at the terminal, which restic in a group of its own could not read.
    FakeRestic fake(
        "out=\"$(dirname \"$0\")/seen-$1\"; printf '%s\\n' \"$@\" > \"$out\"; "
        "echo \"FOO=$FOO HOME=$HOME\" >> \"$out\"; readlink /proc/self/fd/0 >> \"$out\"; "
        "[ \"$1\" = snapshots ] && echo null; true");
    // FOO holds blanks and quotes that a shell would take apart, and HOME is already set in most
    // environments, so the value given here must replace it.
    const Vars vars{{"FOO", "a b 'c'"}, {"HOME", "/override"}};
    const std::string target = fake.file("target dir");
    std::filesystem::create_directory(target);
    fixtures::write_file(target + "/g[1]*.txt", "");  // what restic would have restored
    // The script writes to seen-$1, so the three calls leave separate records. Its closing true
    // gives ls and restore an exit status of 0 where the test before it is false.
    ASSERT_TRUE(snapshots(children, vars).has_value());
    ASSERT_TRUE(ls(children, vars, "ab12", new_flag()).has_value());
    ASSERT_TRUE(restore(children, vars, "ab12", target, {"/g[1]*.txt"}, new_flag()).has_value());
    const std::string env_line = "FOO=a b 'c' HOME=/override\n";
    EXPECT_EQ(fixtures::read_file(fake.file("seen-snapshots")), "snapshots\n--json\n" + env_line + "/dev/null\n");
    // The id follows "--", so restic cannot take it for an option even if it begins with a dash.
    EXPECT_EQ(fixtures::read_file(fake.file("seen-ls")), "ls\n--json\n--\nab12\n" + env_line + "/dev/null\n");
    // The target stays one argument despite its blank. In the include [, ] and * are escaped,
    // because restic reads it as a pattern: unescaped, /g[1]*.txt would match /g1.txt and miss the
    // file that really bears this name.
    EXPECT_EQ(
        fixtures::read_file(fake.file("seen-restore")),
        "restore\n--json\n--target=" + target + "\n--include=/g\\[1\\]\\*.txt\n--\nab12\n" + env_line + "/dev/null\n");
}

TEST(FakeRestic, InheritedEnvironmentIsPassedOn) {
    FakeRestic fake(
        "echo \"[{\\\"short_id\\\":\\\"$COFFERLENS_TEST_VAR\\\",\\\"time\\\":\\\"t\\\",\\\"hostname\\\":\\\"h\\\","
        "\\\"username\\\":\\\"u\\\",\\\"paths\\\":[]}]\"");
    setenv("COFFERLENS_TEST_VAR", "inherited", 1);
    const auto inherited = snapshots(children, {});
    // A variable given to the call wins over the one of the same name set in this process.
    const auto replaced = snapshots(children, {{"COFFERLENS_TEST_VAR", "replaced"}});
    // Removed before the assertions, since a failing ASSERT leaves the test at once and would let
    // the variable reach later tests.
    unsetenv("COFFERLENS_TEST_VAR");
    ASSERT_TRUE(inherited.has_value()) << inherited.error().one_line();
    ASSERT_TRUE(replaced.has_value()) << replaced.error().one_line();
    EXPECT_EQ(inherited->at(0).short_id, "inherited");
    EXPECT_EQ(replaced->at(0).short_id, "replaced");
}

TEST(FakeRestic, SnapshotOutputForms) {
    struct Case {
        const char* name;
        std::string output;
        std::size_t count;
    };
    // Each of these outputs stands for an empty list; output that is missing or blank is not
    // treated as broken JSON.
    for (const auto& c : {Case{"null", "null", 0}, Case{"empty list", "[]", 0}, Case{"no output", "", 0},
                          Case{"blank lines", "  \\n\\n", 0}}) {
        SCOPED_TRACE(c.name);
        FakeRestic fake("printf '" + c.output + "'");
        const auto list = snapshots(children, {});
        ASSERT_TRUE(list.has_value()) << list.error().one_line();
        EXPECT_EQ(list->size(), c.count);
    }
    // A record without a required field fails the whole call and is not skipped, so a listing is
    // never silently short.
    FakeRestic garbage("echo '[{\"short_id\":\"a\"}]'");
    const auto bad = snapshots(children, {});
    ASSERT_FALSE(bad.has_value());
    // one_line puts the message and its cause together, here with the parser naming the missing
    // field.
    EXPECT_EQ(bad.error().one_line(), "failed to parse restic snapshots output: missing field `time`");
}

TEST(FakeRestic, SnapshotsNewestFirstByInstantEqualInstantsInResticOrder) {
    // Written in three time zones: ordering the texts would put a and e first.
    std::string json = "[";
    // In UTC, a and e are both 08:00:00, b is 09:00:00, c is 08:30:00 and d is 08:00:00.5. Newest
    // first gives b, c, d, then a before e as restic listed them, and f last because it has no
    // instant.
    const char* items[][2] = {{"a", "2024-03-01T10:00:00+02:00"},     {"b", "2024-03-01T09:00:00Z"},
                              {"c", "2024-03-01T03:30:00-05:00"},     {"d", "2024-03-01T08:00:00.5Z"},
                              {"e", "2024-03-01T10:00:00.000+02:00"}, {"f", "not a time"}};
    for (const auto& [id, time] : items) {
        if (json.size() > 1) json += ",";
        json += std::string(R"({"short_id":")") + id + R"(","time":")" + time +
                R"(","hostname":"h","username":"u","paths":["/"]})";
    }
    json += "]";
    // The quoted 'EOF' keeps the shell from expanding anything in the JSON.
    FakeRestic fake("cat <<'EOF'\n" + json + "\nEOF");
    const auto list = snapshots(children, {});
    ASSERT_TRUE(list.has_value()) << list.error().one_line();
    std::string order;
    for (const auto& s : *list) order += s.short_id;
    EXPECT_EQ(order, "bcdaef");
}

TEST(FakeRestic, RestoreThatEndsWellButProducedNothingFails) {
    // restic ends with 0 when an include matches nothing; only what is on disk counts.
    FakeRestic fake("echo 'Summary: Restored 1 files/dirs (3 B) in 0:00'");
    const std::string target = fake.file("t");
    std::filesystem::create_directory(target);
    // An include is looked for at its full path below the target, which is how restic lays out
    // what it restores.
    const auto one = restore(children, {}, "id", target, {"/home/a/f.txt"}, new_flag());
    ASSERT_FALSE(one.has_value());
    EXPECT_EQ(one.error().message(), "restic reported success, but " + target + "/home/a/f.txt is not there");
    // Without includes there is no single item to look for, so the target itself must exist.
    const auto whole = restore(children, {}, "id", fake.file("missing"), {}, new_flag());
    ASSERT_FALSE(whole.has_value());
    EXPECT_EQ(whole.error().message(), "restic reported success, but " + fake.file("missing") + " is not there");

    // Of several items, each one missing is named, and one that is there is not.
    std::filesystem::create_directories(target + "/srv");
    // /srv was created above and stands for a restored item, which leaves two of the three. With
    // several items the message gives the count and then one path on each line.
    const auto several = restore(children, {}, "id", target, {"/srv", "/etc/hosts", "/home/a b"}, new_flag());
    ASSERT_FALSE(several.has_value());
    EXPECT_EQ(several.error().message(), "restic reported success, but 2 of 3 items are not there:\n" + target +
                                             "/etc/hosts\n" + target + "/home/a b");
}

TEST(FakeRestic, RestoreReturnsTrimmedOutputOfSeveralLines) {
    FakeRestic fake("printf '\\n  restoring <Snapshot> to /t\\nSummary: Restored 3 files\\n\\n'");
    // The target exists and there are no includes, so the check on disk passes and the output is
    // returned. Its outer blanks and newlines go, and the break between the two lines stays.
    const auto out = restore(children, {}, "id", fake.dir().path(), {}, new_flag());
    ASSERT_TRUE(out.has_value()) << out.error().one_line();
    EXPECT_EQ(*out, "restoring <Snapshot> to /t\nSummary: Restored 3 files");
}

// A repository that refuses restic's lock: restic says so on its first try and would retry for
// a minute; the call stops it at once and reads without a lock, and so does every later call
// that shares the policy.
const std::string refusing_lock_script =
    "echo \"$*\" >> \"$(dirname \"$0\")/calls\"\n"
    "case \" $* \" in\n"
    "  *' --no-lock '*) case $1 in snapshots|find) echo '[]';; ls) echo '" +
    node_line +
    "';; restore) echo done;; dump) echo 'the file';; esac;;\n"
    "  *) echo 'Save(<lock/ab12>) returned error, retrying after 552ms: open /r/locks/ab12-tmp: read-only file "
    "system' >&2; exec sleep 60;;\n"
    "esac";

TEST(FakeRestic, ALockThatCannotBeCreatedIsGivenUpAtOnceForEveryLaterCall) {
    FakeRestic fake(refusing_lock_script);
    const LockPolicy locking;
    const auto list = snapshots(children, {}, locking);
    ASSERT_TRUE(list.has_value()) << list.error().one_line();
    EXPECT_TRUE(locking.without_lock());
    const auto lines = ls(children, {}, "ab12", new_flag(), locking);
    ASSERT_TRUE(lines.has_value()) << lines.error().one_line();
    EXPECT_EQ(lines->size(), 1u);
    // Three runs for two calls: snapshots tries with a lock and again without, and ls starts
    // without one because it was given the same policy. An unlock run would leave no line here, as
    // FakeRestic answers it before the script's body.
    EXPECT_EQ(fixtures::read_file(fake.file("calls")),
              "snapshots --json\nsnapshots --no-lock --json\nls --no-lock --json -- ab12\n");
    // The refused script went on into a sleep of 60 seconds, so the call must have killed and
    // reaped it instead of waiting for its end.
    EXPECT_TRUE(testing_support::children_named("sleep").empty());
}

TEST(FakeRestic, EachCallFallsBackOnItsOwn) {
    FakeRestic fake(refusing_lock_script);
    // No policy is passed, so nothing carries over from call to call. ls, restore and find each
    // meet the refusal and run twice, which makes the six lines checked below.
    const auto lines = ls(children, {}, "ab12", new_flag());
    ASSERT_TRUE(lines.has_value()) << lines.error().one_line();
    const auto restored = restore(children, {}, "ab12", fake.dir().path(), {}, new_flag());
    ASSERT_TRUE(restored.has_value()) << restored.error().one_line();
    EXPECT_EQ(*restored, "done");
    const auto found = find(children, {}, "*x*", new_flag());
    ASSERT_TRUE(found.has_value()) << found.error().one_line();
    EXPECT_EQ(fixtures::read_file(fake.file("calls")),
              "ls --json -- ab12\nls --no-lock --json -- ab12\n"
              "restore --json --target=" +
                  fake.dir().path() + " -- ab12\nrestore --no-lock --json --target=" + fake.dir().path() +
                  " -- ab12\nfind --json --ignore-case -- *x*\nfind --no-lock --json --ignore-case -- *x*\n");
}

TEST(FakeRestic, APreviewFallsBackToo) {
    FakeRestic fake(refusing_lock_script);
    const LockPolicy locking;
    // The preview has its own entry point, dump_start, which must watch the error stream for a
    // refusal just as the other calls do.
    const auto dumped = dump_start(children, {}, "ab12", "/x", preview_bytes, new_flag(), locking);
    ASSERT_TRUE(dumped.has_value()) << dumped.error().one_line();
    // The closing newline stays: these are the bytes of a file, unlike restore's output, which is
    // trimmed.
    EXPECT_EQ(dumped->bytes, "the file\n");
    EXPECT_TRUE(locking.without_lock());
    EXPECT_EQ(fixtures::read_file(fake.file("calls")), "dump -- ab12 /x\ndump --no-lock -- ab12 /x\n");
    EXPECT_TRUE(testing_support::children_named("sleep").empty());
}

TEST(FakeRestic, ALockHeldByAnotherProcessIsReportedNotBypassed) {
    FakeRestic fake(
        "echo \"$*\" >> \"$(dirname \"$0\")/calls\"\n"
        "echo 'unable to create lock in backend: repository is already locked exclusively by PID 7 on h by u' >&2\n"
        "exit 1");
    // The text shares its opening words with a refusal, but here another process holds the lock.
    // Reading on without one would ignore that process, so the policy must stay as it was.
    const LockPolicy locking;
    const auto list = snapshots(children, {}, locking);
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error().message(),
              "unable to create lock in backend: repository is already locked exclusively by PID 7 on h by u");
    EXPECT_FALSE(locking.without_lock());
    // One line means one run: there was no second try with --no-lock.
    EXPECT_EQ(fixtures::read_file(fake.file("calls")), "snapshots --json\n");
}

}  // namespace
}  // namespace cofferlens::restic
