#pragma once
// The whole browser state for one env file. It lives on the UI thread and is changed only
// there; restic runs on worker threads that each send one BgMsg back.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cofferlens/src/app/find.hpp"
#include "cofferlens/src/app/jobs.hpp"
#include "cofferlens/src/app/overlay.hpp"
#include "cofferlens/src/app/preview.hpp"
#include "cofferlens/src/app/restore_progress.hpp"
#include "cofferlens/src/app/search.hpp"
#include "cofferlens/src/app/state.hpp"
#include "cofferlens/src/app/tree_cache.hpp"
#include "cofferlens/src/envfile/env_file.hpp"
#include "cofferlens/src/envfile/repository.hpp"
#include "cofferlens/src/restic/records.hpp"
#include "cofferlens/src/restic/runner.hpp"
#include "cofferlens/src/tree/search.hpp"
#include "cofferlens/src/tree/tree.hpp"
#include "support/channel.hpp"
#include "termkit/core/rect.hpp"
#include "termkit/widgets/list.hpp"

namespace cofferlens::app {

// The inner areas of the three panes as last drawn: what the mouse hits and the page sizes.
struct PaneAreas {
    termkit::core::Rect snapshots;
    termkit::core::Rect files;
    termkit::core::Rect details;
};

// A left click on a list row; a second one on the same row soon after is a double click.
struct Click {
    Focus pane = Focus::Snapshots;
    std::size_t row = 0;
    std::chrono::steady_clock::time_point at;
};

// A comparison shown in the file pane: the tree is then the compared one.
struct ShownComparison {
    std::string base_id;
    tree::Changes changes;
    bool from_listings = false;
    bool changed_only = false;  // key C
    tree::Tree plain;           // the snapshot's own tree, shown again when the comparison ends
};

// The tree in the file pane, the snapshot it belongs to, and its search.
struct ShownTree {
    std::string snapshot_id;
    tree::Tree tree;
    std::optional<Search> search;
    std::optional<tree::NameIndex> names;  // built by the first search, for the tree's order
    std::optional<ShownComparison> comparison;
};

// A comparison running in the background.
struct CompareRunning {
    std::string base_id;
    std::string target_id;
};

class App {
public:
    // Takes the chosen env file and starts loading the snapshot list at once.
    explicit App(envfile::EnvFile env_file);

    std::shared_ptr<const envfile::Vars> env;
    // Where the env file is; `R` reads it again, so a fixed password works without a restart.
    std::optional<std::filesystem::path> env_path;
    std::string env_name;
    // The repository restic will open and where it comes from (credentials not masked).
    envfile::RepositorySource repository;
    LoadState<std::vector<restic::Snapshot>> snapshots = Loading{};
    termkit::widgets::ListState snapshot_list;  // the list widget stores its offset back
    Focus focus = Focus::Snapshots;
    std::optional<ShownTree> tree;
    TreeCache tree_cache;
    tree::SortOrder sort_order = tree::SortOrder::Name;  // of every tree shown
    FilesState files_state = Idle{};
    std::uint64_t tree_generation = 0;
    restic::CancelFlag tree_cancel = new_flag();
    // Space marks per snapshot id; `r` restores the selected snapshot's marks in one run.
    std::map<std::string, MarkSet> marks;
    bool asking_clear_marks = false;  // Esc asked "Clear the N marks? [y/n]"
    // Key m: the snapshot `d` compares with instead of the previous one of the same host and paths.
    std::optional<std::string> compare_base;
    std::optional<CompareRunning> comparing;
    std::uint64_t compare_generation = 0;
    restic::CancelFlag compare_cancel = new_flag();
    RestoreState restore = Idle{};
    restic::CancelFlag restore_cancel = new_flag();
    std::optional<RestoreOutcome> restore_outcome;
    std::optional<RestoreTracking> restore_tracking;  // the progress bar of the running restore
    // The target of a restore stopped by quitting, for the exit message.
    std::optional<std::filesystem::path> stopped_restore;
    std::optional<std::string> status;
    // The latest error in full (restic's whole text, many lines perhaps); `e` shows it.
    std::optional<std::string> error;
    FindState find = FindIdle{};
    restic::CancelFlag find_cancel = new_flag();
    std::vector<restic::FoundNode> found;     // the rows of the find results overlay
    std::optional<std::string> pending_path;  // a chosen result's path, selected once its tree is shown
    std::optional<PreviewRunning> preview;    // `v` while restic dump reads the file
    restic::CancelFlag preview_cancel = new_flag();
    std::optional<Overlay> overlay;  // drawn over the panes; takes every key while open
    PaneAreas panes;                 // written by the drawing
    std::optional<Click> last_click;
    std::uint64_t tick = 0;
    bool should_quit = false;
    // Whether there is another env file to switch to, and whether the user asked for the picker.
    bool can_pick = false;
    bool pick_again = false;

    // The sending end is shared with every worker; only this App receives.
    std::shared_ptr<support::Channel<BgMsg>> channel = std::make_shared<support::Channel<BgMsg>>();
    Jobs jobs;
    // Shared with the workers: whether restic reads this repository without a lock.
    restic::LockPolicy locking;

    // Applies every message queued so far, in arrival order. Never blocks.
    void drain_messages();
    void handle_msg(BgMsg msg);

    void spawn_snapshots();
    // Makes `tree` match the selected snapshot: keep it, take it from the cache, or load it.
    void ensure_tree();
    // Key s: the next sort order, applied to the shown tree (cached trees follow when shown).
    void cycle_sort_order();
    // Reads the env file again (when env_path is set; on failure the settings read before are
    // kept and the status says why), drops every tree and reloads the snapshot list.
    void refresh();
    // `target` is already tilde-expanded.
    void spawn_restore(const std::string& snapshot_id, const std::filesystem::path& target,
                       const std::vector<std::string>& includes);

    // Key p: back to the picker (pick_again), or says in status why not.
    void request_picker();

    // Key r: checks the preconditions and opens the target prompt, or says why not in status.
    // With marks in the selected snapshot it restores them, else the selected row or snapshot.
    void start_restore_prompt();

    // The selected snapshot, or nullptr when the list is not loaded or nothing is selected.
    const restic::Snapshot* selected_snapshot() const;
    const std::vector<restic::Snapshot>* loaded_snapshots() const;

private:
    static restic::CancelFlag new_flag() { return std::make_shared<std::atomic<bool>>(false); }
    void apply(SnapshotsLoaded msg);
    void apply(TreeLoaded msg);
    void apply(RestoreDone msg);
    void apply(FindDone msg);
    void apply(PreviewDone msg);
    void apply(CompareDone msg);
    void apply(RestoreProgressed msg);
};

// The outcome line of a successful restore: the first line of restic's output that begins
// with "Summary:", else "restore finished: " and the target.
std::string restore_outcome_text(std::string_view output, const std::filesystem::path& target);

// What a stopped restore leaves: "restore stopped: TARGET holds an incomplete restore".
std::string incomplete_restore_text(const std::filesystem::path& target);

// Why the repository is read without a lock, for the status row.
inline constexpr std::string_view no_lock_reason = "restic cannot lock the repository";

}  // namespace cofferlens::app
