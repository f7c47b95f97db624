/*
 * Builds a restic repository with known contents by running the real program, and lets tests add
 * snapshots and run further commands on it. The constructor writes the source tree, initialises
 * the repository and makes three backups; each backup runs through restic() and appends its id to
 * ids_, so that list follows creation order. Everything lies under one temporary directory,
 * including the cache, and goes away with it.
 */
#include "tests/support/restic_repo.hpp"

#include <filesystem>
#include <stdexcept>
#include <thread>

namespace fixtures {
namespace {

// The snapshot id from `restic backup --json`'s summary line.
std::string snapshot_id_of(const std::string& json_lines) {
    const std::string key = "\"snapshot_id\":\"";
    const auto at = json_lines.rfind(key);
    if (at == std::string::npos) throw std::runtime_error("no snapshot_id in: " + json_lines);
    const auto start = at + key.size();
    // The value runs up to the next quote: for "snapshot_id":"ab12" this returns ab12.
    return json_lines.substr(start, json_lines.find('"', start) - start);
}

}  // namespace

ResticRepo::ResticRepo(std::string restic_program) : program_(std::move(restic_program)), dir_("restic") {
    namespace fs = std::filesystem;
    repo_ = dir_ / "repo";
    password_ = "fixture-password";
    source_ = dir_ / "source";
    env_dir_ = dir_ / "env";
    fs::create_directories(source_ + "/docs/notes");
    fs::create_directories(source_ + "/docs/empty");
    fs::create_directories(source_ + "/with space");
    fs::create_directories(source_ + "/ünïcødé");
    fs::create_directories(env_dir_);
    write_file(source_ + "/docs/readme.txt", "readme v1\n");
    write_file(source_ + "/docs/notes/todo.md", "- write tests\n");
    write_file(source_ + "/with space/file one.txt", "one\n");
    write_file(source_ + "/ünïcødé/日本語.txt", "こんにちは\n");
    write_file(source_ + "/glob[x].txt", "glob\n");
    fs::create_symlink("docs/readme.txt", source_ + "/link");

    write_file(env_file(), "RESTIC_REPOSITORY=" + repo_ + "\nRESTIC_PASSWORD=" + password_ +
                               "\nRESTIC_CACHE_DIR=" + dir_.path() + "/cache\n");

    run_ok(
        {program_, "init", "--quiet"},
        {.env = {{"RESTIC_REPOSITORY", repo_}, {"RESTIC_PASSWORD", password_}, {"RESTIC_CACHE_DIR", dir_ / "cache"}}});
    backup({"--host", "alpha", "--tag", "daily"});
    backup({"--host", "beta", "--tag", "daily", "--tag", "weekly"});
    // The change must come between the second and third backup, so that only snapshot 2 holds
    // "readme v2".
    write_file(source_ + "/docs/readme.txt", "readme v2\n");
    backup({"--host", "alpha"});
}

void ResticRepo::backup(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"backup", "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    // The "." means the source tree, because restic() sets the working directory to source_.
    args.push_back(".");
    const auto r = restic(args);
    // Throwing here keeps ids_ free of entries from failed runs.
    if (r.exit_code != 0) throw std::runtime_error("restic backup failed: " + r.err);
    ids_.push_back(snapshot_id_of(r.out));
}

std::string ResticRepo::add_snapshot(const std::vector<std::pair<std::string, std::string>>& files,
                                     const std::vector<std::string>& removed) {
    namespace fs = std::filesystem;
    for (const auto& [path, content] : files) {
        fs::create_directories(fs::path(source_ + "/" + path).parent_path());
        write_file(source_ + "/" + path, content);
    }
    // Removal comes after writing, so a path given in both lists ends up absent from the snapshot.
    // A path that does not exist is no error.
    for (const auto& path : removed) fs::remove_all(source_ + "/" + path);
    backup({"--host", "alpha"});
    return ids_.back();
}

ProcessResult ResticRepo::restic(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {program_};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(
        argv,
        {.env = {{"RESTIC_REPOSITORY", repo_}, {"RESTIC_PASSWORD", password_}, {"RESTIC_CACHE_DIR", dir_ / "cache"}},
         .cwd = source_});
}

}  // namespace fixtures
