#pragma once
// A real restic repository made by restic itself: `restic init`, then several `restic backup`
// runs of a generated tree with tags and two hosts, and an env dir holding its env file.
//
// The source tree (under source_dir()) contains:
//   docs/readme.txt, docs/notes/todo.md, docs/empty/ (an empty dir),
//   "with space/file one.txt", "ünïcødé/日本語.txt", "glob[x].txt", link -> docs/readme.txt
// restic stores the files under their absolute path, so a snapshot lists source_dir() and its
// parents, then e.g. source_dir() + "/docs/readme.txt".
// Snapshots, oldest first: 0 host "alpha" tag "daily"; 1 host "beta" tags "daily","weekly";
// 2 host "alpha" no tags (after docs/readme.txt was changed to "readme v2\n").

#include <string>
#include <utility>
#include <vector>

#include "tests/support/process.hpp"

namespace fixtures {

class ResticRepo {
public:
    // Made and read with `restic`, the binary given (the system's by default).
    explicit ResticRepo(std::string restic_program = "restic");

    const std::string& repository() const { return repo_; }  // a local path
    const std::string& password() const { return password_; }
    const std::string& source_dir() const { return source_; }
    // The env dir holds one file, ".repo.env", with RESTIC_REPOSITORY, RESTIC_PASSWORD and
    // RESTIC_CACHE_DIR (a cache inside dir(), so tests leave nothing in the user's home).
    const std::string& env_dir() const { return env_dir_; }
    std::string env_file() const { return env_dir_ + "/.repo.env"; }
    // Full snapshot ids, oldest first.
    const std::vector<std::string>& snapshot_ids() const { return ids_; }
    const std::string& dir() const { return dir_.path(); }

    // Writes `files` (path under source_dir() → content, directories made as needed), removes
    // `removed`, and backs up as a new snapshot of host "alpha"; returns its full id (also
    // appended to snapshot_ids()).
    std::string add_snapshot(const std::vector<std::pair<std::string, std::string>>& files,
                             const std::vector<std::string>& removed = {});

    // Runs restic with this repository's environment.
    ProcessResult restic(const std::vector<std::string>& args) const;

private:
    void backup(const std::vector<std::string>& extra);

    std::string program_;
    TempDir dir_;
    std::string repo_, password_, source_, env_dir_;
    std::vector<std::string> ids_;
};

}  // namespace fixtures
