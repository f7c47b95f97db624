// The runner against the real restic with a repository made by restic itself.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "cofferlens/src/envfile/scan.hpp"
#include "cofferlens/src/restic/diff.hpp"
#include "cofferlens/src/restic/runner.hpp"
#include "cofferlens/src/restic/tests/path_override.hpp"
#include "cofferlens/src/tree/builder.hpp"
#include "cofferlens/src/tree/tree.hpp"
#include "tests/support/restic_binaries.hpp"
#include "tests/support/restic_repo.hpp"
#include "tests/support/scoped_env.hpp"

namespace cofferlens::restic {
namespace {

// The children every call of this file starts.
const ChildSet children;

namespace fs = std::filesystem;

CancelFlag new_flag() { return std::make_shared<std::atomic<bool>>(false); }

// Every regular file and symbolic link under root as "relative/path=content" (links as "->target").
std::vector<std::string> files_under(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto rel = entry.path().lexically_relative(root).string();
        if (entry.is_symlink()) out.push_back(rel + "->" + fs::read_symlink(entry.path()).string());
        else if (entry.is_regular_file()) out.push_back(rel + "=" + fixtures::read_file(entry.path()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every test runs against each restic of fixtures::restic_binaries(), which `restic` on PATH
// then is; each gets one repository made by that restic, shared by its tests.
class RealRestic : public testing::TestWithParam<fixtures::ResticBinary> {
protected:
    void SetUp() override {
        if (const auto why = fixtures::unavailable(GetParam())) GTEST_SKIP() << *why;
        if (!GetParam().bin_dir.empty()) path_.emplace(GetParam().bin_dir, true);
        auto& repo = repos_[GetParam().name];
        if (!repo) repo = std::make_unique<fixtures::ResticRepo>(GetParam().program);
        repo_ = repo.get();
    }
    static void TearDownTestSuite() {
        repos_.clear();
        repo_ = nullptr;
    }

    // The variables as the program gets them: from the env dir through the env-file scan.
    static Vars vars() {
        auto files = envfile::scan(repo_->env_dir());
        EXPECT_TRUE(files.has_value() && files->files.size() == 1);
        return files->files.at(0).vars;
    }
    static std::string short_id(std::size_t oldest_first) {
        return repo_->snapshot_ids().at(oldest_first).substr(0, 8);
    }

    static inline std::map<std::string, std::unique_ptr<fixtures::ResticRepo>> repos_;
    static inline fixtures::ResticRepo* repo_ = nullptr;
    std::optional<testing_support::PathOverride> path_;
    fixtures::TempDir target_{"restore"};
};

INSTANTIATE_TEST_SUITE_P(Versions, RealRestic, testing::ValuesIn(fixtures::restic_binaries()),
                         fixtures::ResticBinaryName());

TEST_P(RealRestic, SnapshotsNewestFirstWithTheirFields) {
    const auto list = snapshots(children, vars());
    ASSERT_TRUE(list.has_value()) << list.error().one_line();
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ(list->at(0).short_id, short_id(2));
    EXPECT_EQ(list->at(1).short_id, short_id(1));
    EXPECT_EQ(list->at(2).short_id, short_id(0));
    EXPECT_EQ(list->at(0).hostname, "alpha");
    EXPECT_EQ(list->at(1).hostname, "beta");
    EXPECT_TRUE(list->at(0).tags.empty());
    EXPECT_EQ(list->at(1).tags, (std::vector<std::string>{"daily", "weekly"}));
    EXPECT_EQ(list->at(2).tags, (std::vector<std::string>{"daily"}));
    for (const auto& s : *list) {
        EXPECT_EQ(s.paths, std::vector<std::string>{repo_->source_dir()});
        EXPECT_FALSE(s.username.empty());
        EXPECT_GT(s.time, "2000");
    }
    EXPECT_GT(list->at(0).time, list->at(1).time);
    // restic 0.17 and later record a summary of the backup in each snapshot.
    const auto& summary = list->at(2).summary;
    ASSERT_EQ(summary.has_value(), GetParam().name == "trixie");
    if (summary) {
        EXPECT_GT(summary->total_files_processed, 0u);
        EXPECT_EQ(summary->files_new, summary->total_files_processed) << "the first backup: every file is new";
        EXPECT_GT(summary->data_added, 0u);
        EXPECT_LE(summary->backup_start, summary->backup_end);
    }
}

TEST_P(RealRestic, ListingBuildsIntoTheSnapshotsTree) {
    const auto lines = ls(children, vars(), short_id(2), new_flag());
    ASSERT_TRUE(lines.has_value()) << lines.error().one_line();
    ASSERT_FALSE(lines->empty());
    EXPECT_EQ(lines->front().struct_type, "snapshot");
    tree::Tree tree = tree::build(*lines);
    for (auto& node : tree.nodes) node.expanded = node.is_dir;
    tree.rebuild_visible();
    std::vector<std::string> shown;
    for (const auto& row : tree.visible) {
        const auto& node = tree.nodes[row.node];
        shown.push_back(std::string(row.depth, ' ') + std::string(node.path) + (node.is_dir ? "/" : "") +
                        (node.size && !node.is_dir ? " " + std::to_string(*node.size) : ""));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "/docs/",
                         " /docs/empty/",
                         " /docs/notes/",
                         "  /docs/notes/todo.md 14",
                         " /docs/readme.txt 10",
                         "/with space/",
                         " /with space/file one.txt 4",
                         "/\u00fcn\u00efc\u00f8d\u00e9/",
                         " /\u00fcn\u00efc\u00f8d\u00e9/\u65e5\u672c\u8a9e.txt 16",
                         "/glob[x].txt 5",
                         "/link",
                     }))
        << "as listed";
}

TEST_P(RealRestic, RestoresAWholeSnapshot) {
    const auto out = restore(children, vars(), short_id(0), target_.path(), {}, new_flag());
    ASSERT_TRUE(out.has_value()) << out.error().one_line();
    // restic 0.14 ignores --json and says what it restores; 0.18 ends with its JSON summary.
    if (GetParam().name == "trixie") {
        const auto summary = parse_restore_status(out->substr(out->rfind('\n') + 1));
        ASSERT_TRUE(summary && summary->summary) << *out;
        EXPECT_EQ(summary->bytes_restored, 49u) << *out;
    } else {
        EXPECT_EQ(out->rfind("restoring", 0), 0u) << *out;
    }
    EXPECT_EQ(files_under(target_.path()),
              (std::vector<std::string>{
                  "docs/notes/todo.md=- write tests\n", "docs/readme.txt=readme v1\n", "glob[x].txt=glob\n",
                  "link->docs/readme.txt", "with space/file one.txt=one\n",
                  "\u00fcn\u00efc\u00f8d\u00e9/\u65e5\u672c\u8a9e.txt=\u3053\u3093\u306b\u3061\u306f\n"}));
    EXPECT_TRUE(fs::is_directory(target_ / "docs/empty"));
}

TEST_P(RealRestic, RestoresOneDirectory) {
    const auto out = restore(children, vars(), short_id(2), target_ / "t", {"/docs"}, new_flag());
    ASSERT_TRUE(out.has_value()) << out.error().one_line();
    EXPECT_EQ(files_under(target_ / "t"),
              (std::vector<std::string>{"docs/notes/todo.md=- write tests\n", "docs/readme.txt=readme v2\n"}));
}

TEST_P(RealRestic, RestoresOneFileWithSpacesOrGlobCharactersExactly) {
    struct Case {
        const char* name;
        std::string include;
        std::string expected;
    };
    for (const auto& c : {Case{"nested path", "/docs/notes/todo.md", "docs/notes/todo.md=- write tests\n"},
                          Case{"blanks", "/with space/file one.txt", "with space/file one.txt=one\n"},
                          Case{"glob characters", "/glob[x].txt", "glob[x].txt=glob\n"}}) {
        SCOPED_TRACE(c.name);
        const fs::path dir = target_ / std::to_string(std::hash<std::string>{}(c.include));
        const auto out = restore(children, vars(), short_id(1), dir, {c.include}, new_flag());
        ASSERT_TRUE(out.has_value()) << out.error().one_line();
        EXPECT_EQ(files_under(dir), std::vector<std::string>{c.expected});
    }
}

TEST_P(RealRestic, DiffGivesJsonChangeLines) {
    // From the first snapshot to the third only docs/readme.txt changed; with --metadata restic
    // also names the directories whose times moved with it.
    const auto changes = diff(children, vars(), short_id(0), short_id(2), new_flag());
    ASSERT_TRUE(changes.has_value()) << changes.error().one_line();
    ASSERT_TRUE(changes->has_value()) << "this restic's diff writes JSON";
    std::vector<DiffChange> files;
    for (const auto& change : **changes) {
        if (change.is_dir) {
            EXPECT_EQ(change.modifier, "U") << change.path;
        } else {
            files.push_back(change);
        }
    }
    EXPECT_EQ(files, (std::vector<DiffChange>{{"/docs/readme.txt", false, "M"}}));
}

TEST_P(RealRestic, RestoresSeveralItemsFromDifferentDirectoriesInOneRun) {
    // A file deep in one directory, a whole other directory and a name with glob characters:
    // each is restored, nothing beside them.
    const auto out = restore(children, vars(), short_id(2), target_ / "t",
                             {"/docs/notes/todo.md", "/with space", "/glob[x].txt"}, new_flag());
    ASSERT_TRUE(out.has_value()) << out.error().one_line();
    EXPECT_EQ(files_under(target_ / "t"),
              (std::vector<std::string>{"docs/notes/todo.md=- write tests\n", "glob[x].txt=glob\n",
                                        "with space/file one.txt=one\n"}));
}

TEST_P(RealRestic, WrongPasswordAndMissingRepositoryGiveResticsOwnText) {
    Vars wrong = vars();
    wrong["RESTIC_PASSWORD"] = "not the password";
    Vars missing = vars();
    missing["RESTIC_REPOSITORY"] = target_ / "no-repo";
    for (const Vars& v : {wrong, missing}) {
        fixtures::RunOptions options;
        options.env = {v.begin(), v.end()};
        const auto direct = fixtures::run({"restic", "snapshots", "--json"}, options);
        ASSERT_NE(direct.exit_code, 0);
        // restic ≥ 0.17 says what failed in its exit code: that leads, restic's text follows.
        const std::string text = stderr_error(direct.err).message();
        const auto meaning = exit_code_meaning(direct.exit_code);
        ASSERT_FALSE(text.empty());
        const auto expect_error = [&](const support::Error& error) {
            EXPECT_EQ(error.message(), meaning.value_or(text));
            if (meaning) {
                ASSERT_NE(error.cause(), nullptr);
                EXPECT_EQ(error.cause()->message(), text);
            } else {
                EXPECT_EQ(error.cause(), nullptr);
            }
        };
        const auto snaps = snapshots(children, v);
        ASSERT_FALSE(snaps.has_value());
        expect_error(snaps.error());
        expect_error(ls(children, v, short_id(0), new_flag()).error());
        expect_error(restore(children, v, short_id(0), target_.path(), {}, new_flag()).error());
        expect_error(find(children, v, "*", new_flag()).error());
    }
    // The innermost text is restic's own, never its JSON.
    const auto innermost = [](const support::Error& e) { return e.cause() ? e.cause()->message() : e.message(); };
    EXPECT_EQ(innermost(snapshots(children, wrong).error()), "Fatal: wrong password or no key found");
    EXPECT_NE(innermost(snapshots(children, missing).error()).find('\n'), std::string::npos) << "several lines stay";
    if (GetParam().name == "trixie") {
        EXPECT_EQ(snapshots(children, wrong).error().message(), "wrong password");
        EXPECT_EQ(snapshots(children, missing).error().message(), "the repository does not exist");
    }
}

// The env file's way of naming the repository wins over the other way inherited from the
// environment, which restic would otherwise refuse together with it ("mutually exclusive").
TEST_P(RealRestic, TheEnvFilesRepositoryHidesTheInheritedOtherForm) {
    const std::string repository_file = target_ / "repository.txt";
    fixtures::write_file(repository_file, repo_->repository() + "\n");
    Vars by_file = vars();
    by_file.erase("RESTIC_REPOSITORY");
    by_file["RESTIC_REPOSITORY_FILE"] = repository_file;
    {
        const fixtures::ScopedEnv inherited{{{"RESTIC_REPOSITORY", target_ / "no-repo"}}};
        const auto list = snapshots(children, by_file);
        ASSERT_TRUE(list.has_value()) << list.error().one_line();
        EXPECT_EQ(list->size(), 3u);
    }
    {
        const fixtures::ScopedEnv inherited{{{"RESTIC_REPOSITORY_FILE", target_ / "no-such-file"}}};
        const auto list = snapshots(children, vars());
        ASSERT_TRUE(list.has_value()) << list.error().one_line();
        EXPECT_EQ(list->size(), 3u);
    }
}

TEST_P(RealRestic, MissingFromPathInAllThree) {
    fixtures::TempDir empty("emptypath");
    testing_support::PathOverride path(empty.path(), false);
    const auto check = [](const support::Error& e) {
        EXPECT_EQ(e.message(), "failed to run restic (is it installed and on PATH?)");
        ASSERT_NE(e.cause(), nullptr);
        EXPECT_EQ(e.cause()->message(), "No such file or directory");
    };
    check(snapshots(children, vars()).error());
    check(ls(children, vars(), short_id(0), new_flag()).error());
    check(restore(children, vars(), short_id(0), target_.path(), {}, new_flag()).error());
}

// Runs `call` on a thread with restic held at its start: its password command waits (as a
// slow password manager would) until the test has set the flag, so restic cannot finish
// before the call sees it. Reports whether restic or the command it started still ran after
// the call had returned. Only the first run waits: the `restic unlock` after the
// interrupt gets its password at once.
template <typename Call>
auto cancel_real(Vars held, const std::string& password, Call call) {
    fixtures::TempDir dir("cancel");
    const std::string pid_file = dir / "waiting.pid";
    const std::string script = dir / "password.sh";
    fixtures::write_file(script, "#!/bin/sh\nif [ -e " + pid_file + " ]; then echo '" + password +
                                     "'; exit 0; fi\necho $$ > " + pid_file + ".tmp && mv " + pid_file + ".tmp " +
                                     pid_file + "\nexec sleep 60\n");
    fs::permissions(script, fs::perms::owner_all);
    held.erase("RESTIC_PASSWORD");
    held["RESTIC_PASSWORD_COMMAND"] = script;
    auto flag = new_flag();
    std::optional<decltype(call(held, flag))> result;
    std::thread worker([&] { result = call(held, flag); });
    const bool waiting = fixtures::wait_until([&] { return fs::exists(pid_file); }, std::chrono::seconds(20));
    const pid_t password_command = waiting ? std::atoi(fixtures::read_file(pid_file).c_str()) : 0;
    const auto restic_pids = testing_support::children_named("restic");
    flag->store(true);
    worker.join();
    EXPECT_TRUE(waiting) << "restic never asked for its password";
    EXPECT_EQ(restic_pids.size(), 1u);
    // The waiting command, orphaned when restic ends first, is killed with restic's group; a
    // zombie left for init to reap does not count.
    std::vector<pid_t> started(restic_pids.begin(), restic_pids.end());
    if (password_command > 0) started.push_back(password_command);
    const bool gone = fixtures::wait_until(
        [&] {
            return std::none_of(started.begin(), started.end(),
                                [](pid_t pid) { return testing_support::process_running(pid); });
        },
        std::chrono::seconds(5));
    return std::make_pair(std::move(*result), !gone);
}

TEST_P(RealRestic, CancelledListingAndRestoreLeaveNoChild) {
    auto [lines, ls_left] = cancel_real(vars(), repo_->password(), [&](const Vars& held, const CancelFlag& f) {
        return ls(children, held, short_id(2), f);
    });
    ASSERT_FALSE(lines.has_value()) << "restic finished before the flag was seen";
    EXPECT_EQ(lines.error().message(), "cancelled");
    EXPECT_FALSE(ls_left);

    auto [out, restore_left] = cancel_real(vars(), repo_->password(), [&](const Vars& held, const CancelFlag& f) {
        return restore(children, held, short_id(2), target_.path(), {}, f);
    });
    ASSERT_FALSE(out.has_value()) << "restic finished before the flag was seen";
    EXPECT_EQ(out.error().message(), "restore cancelled");
    EXPECT_FALSE(restore_left);
}

// Stopped while restic holds the repository lock, by cancelling the call or by stopping the
// whole set (as quitting does): restic is interrupted, removes its lock and is reaped. The
// repository holds 100 MB of random data, so restic restores it for long enough to be caught
// holding the lock. (Throttling restic's downloads instead makes restic 0.14 itself leave its
// lock behind now and then.)
TEST(RealResticLock, StoppedRestoresLeaveNoLockAndNoChild) {
    fixtures::TempDir dir("lock");
    fixtures::RunOptions options;
    options.env = {{"RESTIC_REPOSITORY", dir / "repo"}, {"RESTIC_PASSWORD", "pw"}, {"RESTIC_CACHE_DIR", dir / "cache"}};
    fixtures::run_ok({"restic", "init"}, options);
    fixtures::run_ok({"sh", "-c", "mkdir \"$0/src\" && head -c 100000000 /dev/urandom > \"$0/src/big\"", dir.path()});
    fixtures::run_ok({"restic", "backup", dir / "src"}, options);
    fs::remove_all(dir / "src");
    const Vars vars(options.env.begin(), options.env.end());
    const auto locks = [&] { return fixtures::run_ok({"restic", "list", "locks", "--no-lock"}, options); };
    for (const bool by_set : {false, true}) {
        const char* how = by_set ? "set stopped" : "call cancelled";
        const ChildSet own;
        auto flag = new_flag();
        std::string ended;
        std::thread worker([&] {
            const auto r = restore(own, vars, "latest", dir / how, {}, flag);
            ended = r ? "restored" : r.error().one_line();
        });
        // The lock directory is looked at directly: far quicker than asking restic.
        const bool locked =
            fixtures::wait_until([&] { return !fs::is_empty(dir / "repo/locks"); }, std::chrono::seconds(20));
        const auto pids = testing_support::children_named("restic");
        if (by_set) EXPECT_TRUE(own.stop_all(stop_grace)) << how;
        else flag->store(true);
        worker.join();
        EXPECT_TRUE(locked) << how << ": restic never held a lock; it ended with: " << ended;
        EXPECT_EQ(locks(), "") << how;
        for (const pid_t pid : pids) EXPECT_FALSE(testing_support::process_exists(pid)) << how;
    }
}

// A file whose name is not UTF-8: restic lists it with U+FFFD and restores exactly those bytes
// from the pattern made of the listed name.
TEST(RealResticNames, NameThatIsNotUtf8IsRestoredByteExact) {
    fixtures::TempDir dir("badname");
    fixtures::RunOptions options;
    options.env = {{"RESTIC_REPOSITORY", dir / "repo"}, {"RESTIC_PASSWORD", "pw"}, {"RESTIC_CACHE_DIR", dir / "cache"}};
    fixtures::run_ok({"restic", "init"}, options);
    const std::string bad = "caf\xe9 \xff.txt";
    std::filesystem::create_directory(dir / "src");
    fixtures::write_file(dir / "src" + "/" + bad, "latin-1\n");
    fixtures::write_file(dir / "src/cafe.txt", "other\n");
    fixtures::run_ok({"restic", "backup", dir / "src"}, options);
    const Vars vars(options.env.begin(), options.env.end());
    const auto lines = ls(children, vars, "latest", new_flag());
    ASSERT_TRUE(lines.has_value()) << lines.error().one_line();
    std::optional<std::string> listed;
    for (const auto& line : *lines) {
        if (line.path && line.path->find("\uFFFD") != std::string::npos) listed = line.path;
    }
    ASSERT_TRUE(listed) << "restic lists the name with U+FFFD";
    const auto out = restore(children, vars, "latest", dir / "t", {*listed}, new_flag());
    ASSERT_TRUE(out.has_value()) << out.error().one_line();
    EXPECT_EQ(fixtures::read_file(dir / "t" + (dir / "src") + "/" + bad), "latin-1\n");
    EXPECT_FALSE(fs::exists(dir / "t" + (dir / "src") + "/cafe.txt")) << "only the chosen file";
}

}  // namespace
}  // namespace cofferlens::restic
