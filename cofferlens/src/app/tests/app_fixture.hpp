#pragma once
// An App over a repository that does not exist, and helpers to build job results.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cofferlens/src/app/app.hpp"

namespace cofferlens::app::fixture {

inline restic::Snapshot snapshot(std::string id, std::string time = "2024-01-01T00:00:00Z") {
    return restic::Snapshot{std::move(id), std::move(time), "host", "user", {"/home"}, {}};
}

// ls records for the given paths; a trailing "/" marks a directory.
inline std::vector<restic::LsLine> lines_for(const std::vector<std::string>& paths) {
    std::vector<restic::LsLine> out;
    out.push_back({"snapshot", std::nullopt, std::nullopt, std::nullopt});
    for (std::string path : paths) {
        const bool dir = path.size() > 1 && path.back() == '/';
        if (dir) path.pop_back();
        out.push_back({"node", dir ? "dir" : "file", path, dir ? std::nullopt : std::optional<std::uint64_t>(10)});
    }
    return out;
}

inline envfile::EnvFile missing_repository_env() {
    return {".test.env", {{"RESTIC_REPOSITORY", "/nonexistent/cofferlens-test-repo"}, {"RESTIC_PASSWORD", "x"}}};
}

class AppTest : public ::testing::Test {
protected:
    App app{missing_repository_env()};

    // Delivers a snapshot list whose times make `ids` the newest-first order.
    void load_snapshots(const std::vector<std::string>& ids) {
        std::vector<restic::Snapshot> list;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            list.push_back(snapshot(ids[i], "2024-01-" + std::to_string(28 - i) + "T00:00:00Z"));
        }
        app.handle_msg(SnapshotsLoaded{std::move(list)});
    }

    void TearDown() override {
        app.tree_cancel->store(true);
        app.restore_cancel->store(true);
        app.jobs.stop_children(restic::stop_grace);
    }
};

}  // namespace cofferlens::app::fixture
