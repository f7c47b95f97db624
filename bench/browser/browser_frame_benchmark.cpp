// Frame cost of the browser with a snapshot of 1,000,000 files whose top directory is open
// (the time to draw and encode one frame, and the bytes an idle frame writes), and with a
// list of 1,000,000 snapshots.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cofferlens/src/app/app.hpp"
#include "cofferlens/src/restic/runner.hpp"
#include "cofferlens/src/ui/draw.hpp"
#include "termkit/core/backend.hpp"
#include "termkit/core/terminal.hpp"

namespace {

using namespace cofferlens;

// A terminal of fixed size that only counts what it is sent.
class CountingBackend final : public termkit::core::Backend {
public:
    CountingBackend(int width, int height) : size_{width, height} {}
    support::Result<termkit::core::Size> size() override { return size_; }
    support::Result<void> write(std::string_view bytes) override {
        bytes_ += bytes.size();
        return {};
    }
    support::Result<std::optional<termkit::core::Event>> poll_event(std::chrono::milliseconds) override {
        return std::nullopt;
    }
    support::Result<std::optional<termkit::core::Position>> cursor_position(std::chrono::milliseconds) override {
        return std::nullopt;
    }
    void wake() override {}
    std::size_t bytes() const { return bytes_; }

private:
    termkit::core::Size size_;
    std::size_t bytes_ = 0;
};

// 1000 directories of 1000 files under one top-level directory. Finding a child is a linear
// scan of its siblings, so a flat directory of a million files would take minutes to build.
constexpr std::size_t dir_count = 1000;
constexpr std::size_t files_per_dir = 1000;

// An App showing one snapshot of a million files with every directory open (about a million
// visible rows) and the selection in the middle.
app::App& big_app() {
    static app::App* instance = [] {
        auto* a = new app::App({".bench.env", {{"RESTIC_REPOSITORY", "/nonexistent/bench-repo"}}});
        std::vector<restic::LsLine> lines;
        lines.reserve(dir_count * (files_per_dir + 1) + 1);
        lines.push_back({"node", "dir", "/data", std::nullopt});
        for (std::size_t d = 0; d < dir_count; ++d) {
            const std::string dir = "/data/dir-" + std::to_string(d);
            lines.push_back({"node", "dir", dir, std::nullopt});
            for (std::size_t f = 0; f < files_per_dir; ++f) {
                lines.push_back({"node", "file", dir + "/file-" + std::to_string(f) + ".bin", 1000 + f});
            }
        }
        restic::Snapshot snapshot{"1a2b3c4d", "2024-05-01T12:34:56.123456789+02:00", "host", "user", {"/data"},
                                  {"daily"}};
        a->handle_msg(app::SnapshotsLoaded{std::vector{snapshot}});
        a->handle_msg(app::TreeLoaded{"1a2b3c4d", a->tree_generation, std::move(lines)});
        auto& tree = a->tree->tree;
        for (auto& node : tree.nodes) node.expanded = node.is_dir;
        tree.rebuild_visible();
        tree.selected = tree.visible.size() / 2;
        a->focus = app::Focus::Files;
        return a;
    }();
    return *instance;
}

// An App whose snapshot list holds 1,000,000 snapshots, read through the real runner from a
// stand-in `restic` that prints a listing of that size.
constexpr std::size_t snapshot_count = 1000000;

std::vector<restic::Snapshot> listed_by_stand_in() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bench-restic-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream listing(dir / "snapshots.json");
        listing << '[';
        for (std::size_t i = 0; i < snapshot_count; ++i) {
            char id[9];
            std::snprintf(id, sizeof id, "%08zx", i);
            listing
                << (i == 0 ? "" : ",")
                << R"({"time":"2024-05-01T12:34:56.123456789+02:00","hostname":"host","username":"user","paths":["/data"],"tags":["daily"],"short_id":")"
                << id << "\"}";
        }
        listing << "]\n";
        std::ofstream script(dir / "restic");
        script << "#!/bin/sh\nexec cat " << (dir / "snapshots.json").string() << "\n";
    }
    std::filesystem::permissions(dir / "restic", std::filesystem::perms::owner_all);
    const std::string path = dir.string() + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    auto list = restic::snapshots(restic::ChildSet{}, {});
    std::filesystem::remove_all(dir);
    if (!list) throw std::runtime_error(list.error().one_line());
    return std::move(*list);
}

app::App& many_snapshots_app() {
    static app::App* instance = [] {
        auto* a = new app::App({".bench.env", {{"RESTIC_REPOSITORY", "/nonexistent/bench-repo"}}});
        a->handle_msg(app::SnapshotsLoaded{listed_by_stand_in()});
        a->snapshot_list.select(snapshot_count / 2);
        a->focus = app::Focus::Snapshots;
        return a;
    }();
    return *instance;
}

void draw_frame(termkit::core::Terminal& terminal, app::App& a) {
    auto drawn = terminal.draw([&](termkit::core::Frame& frame) { ui::draw(frame, a); });
    if (!drawn) throw std::runtime_error(drawn.error().one_line());
}

// Each frame moves the tree selection by one row, so every frame has real changes to send.
void BM_FrameWithMovingSelection(benchmark::State& state) {
    app::App& a = big_app();
    CountingBackend backend(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    termkit::core::Terminal terminal(backend);
    draw_frame(terminal, a);
    const std::size_t start = backend.bytes();
    int step = 1;
    for (auto _ : state) {
        a.tree->tree.selected += step;
        step = -step;
        draw_frame(terminal, a);
    }
    state.counters["visible_rows"] = static_cast<double>(a.tree->tree.visible.size());
    state.counters["bytes_per_frame"] =
        benchmark::Counter(static_cast<double>(backend.bytes() - start), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FrameWithMovingSelection)->Args({80, 24})->Args({200, 50})->Unit(benchmark::kMicrosecond);

// The snapshot list of a million snapshots; each frame moves its selection by one row (set
// directly: a key press would also start listing the newly selected snapshot).
void BM_SnapshotListFrame(benchmark::State& state) {
    app::App& a = many_snapshots_app();
    CountingBackend backend(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    termkit::core::Terminal terminal(backend);
    draw_frame(terminal, a);
    int step = 1;
    for (auto _ : state) {
        a.snapshot_list.selected = *a.snapshot_list.selected + step;
        step = -step;
        draw_frame(terminal, a);
    }
    state.counters["snapshots"] = static_cast<double>(a.loaded_snapshots()->size());
}
BENCHMARK(BM_SnapshotListFrame)->Args({80, 24})->Args({200, 50})->Unit(benchmark::kMicrosecond);

// Idle frames: nothing changes, or only the spinner of a running restore turns.
void BM_IdleFrame(benchmark::State& state) {
    app::App& a = big_app();
    const bool spinner = state.range(2) != 0;
    a.restore = spinner ? app::RestoreState(app::RestoreRunning{}) : app::RestoreState(app::Idle{});
    CountingBackend backend(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    termkit::core::Terminal terminal(backend);
    draw_frame(terminal, a);
    const std::size_t start = backend.bytes();
    for (auto _ : state) {
        ++a.tick;
        draw_frame(terminal, a);
    }
    a.restore = app::Idle{};
    state.counters["bytes_per_frame"] =
        benchmark::Counter(static_cast<double>(backend.bytes() - start), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IdleFrame)
    ->ArgsProduct({{80}, {24}, {0, 1}})
    ->Args({200, 50, 0})
    ->Args({200, 50, 1})
    ->ArgNames({"w", "h", "spinner"})
    ->Unit(benchmark::kMicrosecond);

// The snapshot pane shows restic's error stream at the size it is kept to (64 KiB of lines);
// each frame turns the tick as an idle screen does.
void BM_ErrorPaneFrame(benchmark::State& state) {
    app::App a({".bench.env", {{"RESTIC_REPOSITORY", "/nonexistent/bench-repo"}}});
    std::string error;
    while (error.size() < 64 * 1024) error += "Fatal: unable to open repository at /srv/restic: permission denied\n";
    a.handle_msg(app::SnapshotsLoaded{std::unexpected(error)});
    CountingBackend backend(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    termkit::core::Terminal terminal(backend);
    for (auto _ : state) {
        ++a.tick;
        draw_frame(terminal, a);
    }
}
BENCHMARK(BM_ErrorPaneFrame)->Args({80, 24})->Args({200, 50})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
