#include "cofferlens/src/app/app.hpp"

#include <utility>

#include "cofferlens/src/app/compare.hpp"
#include "cofferlens/src/app/marks.hpp"
#include "cofferlens/src/app/prompt_edit.hpp"
#include "cofferlens/src/envfile/scan.hpp"
#include "cofferlens/src/tree/builder.hpp"
#include "cofferlens/src/tree/sort.hpp"
#include "support/regular_file.hpp"
#include "support/utf8.hpp"

namespace cofferlens::app {
namespace {

template <typename T>
JobResult<T> to_job_result(support::Result<T> result) {
    if (result) return std::move(*result);
    return std::unexpected(result.error().one_line());
}

envfile::RepositorySource repository_of(const envfile::Vars& vars) {
    return envfile::repository_source(vars, envfile::inherited_repository_vars());
}

}  // namespace

App::App(envfile::EnvFile env_file) {
    // The repository text is read before the variables are moved out of the file.
    repository = repository_of(env_file.vars);
    env_name = std::move(env_file.name);
    env = std::make_shared<const envfile::Vars>(std::move(env_file.vars));
    spawn_snapshots();
}

const std::vector<restic::Snapshot>* App::loaded_snapshots() const {
    const auto* loaded = std::get_if<Loaded<std::vector<restic::Snapshot>>>(&snapshots);
    return loaded ? &loaded->value : nullptr;
}

const restic::Snapshot* App::selected_snapshot() const {
    const auto* list = loaded_snapshots();
    if (list == nullptr || !snapshot_list.selected || *snapshot_list.selected >= list->size()) {
        return nullptr;
    }
    return &(*list)[*snapshot_list.selected];
}

void App::drain_messages() {
    while (auto msg = channel->try_recv()) handle_msg(std::move(*msg));
}

void App::handle_msg(BgMsg msg) {
    std::visit([this](auto&& m) { apply(std::move(m)); }, std::move(msg));
}

void App::apply(SnapshotsLoaded msg) {
    if (!msg.result) {
        error = msg.result.error();
        snapshots = Failed{std::move(msg.result.error())};
        return;
    }
    auto list = std::move(*msg.result);
    restic::sort_newest_first(list);
    const std::size_t count = list.size();
    snapshots = Loaded<std::vector<restic::Snapshot>>{std::move(list)};
    snapshot_list.select(count > 0 ? std::optional<std::size_t>(0) : std::nullopt);
    status = "loaded " + std::to_string(count) + " snapshot(s)";
    if (locking.without_lock()) *status += " without a lock: " + std::string(no_lock_reason);
    ensure_tree();
}

void App::apply(TreeLoaded msg) {
    const restic::Snapshot* selected = selected_snapshot();
    if (msg.generation != tree_generation || selected == nullptr || selected->short_id != msg.snapshot_id) {
        return;
    }
    if (!msg.result) {
        error = msg.result.error();
        files_state = Failed{std::move(msg.result.error())};
        return;
    }
    tree = ShownTree{std::move(msg.snapshot_id), tree::build(*msg.result)};
    if (sort_order != tree::SortOrder::Name) tree::sort_tree(tree->tree, sort_order);
    files_state = Idle{};
    select_pending_path(*this);
}

void App::apply(FindDone msg) {
    if (!std::holds_alternative<FindRunning>(find) || std::get<FindRunning>(find).pattern != msg.pattern) return;
    find = FindIdle{};
    if (!msg.result) {
        error = msg.result.error();
        status = std::move(msg.result.error());
        return;
    }
    show_found(*this, msg.pattern, std::move(*msg.result));
}

void App::apply(PreviewDone msg) { show_preview(*this, msg.snapshot_id, msg.path, std::move(msg.result)); }
void App::apply(CompareDone msg) { show_comparison(*this, std::move(msg)); }

void App::apply(RestoreProgressed msg) {
    if (restore_tracking && std::holds_alternative<RestoreRunning>(restore)) {
        restore_tracking->update(msg.progress, Clock::now());
    }
}

void App::apply(RestoreDone msg) {
    restore_tracking.reset();
    const auto* running = std::get_if<RestoreRunning>(&restore);
    const std::filesystem::path target = running ? running->target : std::filesystem::path();
    restore = Idle{};
    if (msg.result) {
        restore_outcome = RestoreOutcome{true, std::move(*msg.result)};
    } else if (restore_cancel->load()) {
        restore_outcome = RestoreOutcome{false, incomplete_restore_text(target)};
    } else {
        error = msg.result.error();
        restore_outcome = RestoreOutcome{false, std::move(msg.result.error())};
    }
}

void App::spawn_snapshots() {
    snapshots = Loading{};
    jobs.spawn([children = jobs.children(), env = env, channel = channel, locking = locking] {
        channel->send(SnapshotsLoaded{to_job_result(restic::snapshots(children, *env, locking))});
    });
}

void App::ensure_tree() {
    const restic::Snapshot* selected = selected_snapshot();
    if (selected == nullptr) {
        tree.reset();
        files_state = Idle{};
        return;
    }
    const std::string& id = selected->short_id;
    if (tree && tree->snapshot_id == id) return;
    if (tree) {
        end_comparison(*this);
        tree_cache.put(std::move(tree->snapshot_id), std::move(tree->tree));
        tree.reset();
    }
    if (auto cached = tree_cache.take(id)) {
        tree = ShownTree{id, std::move(*cached)};
        if (tree->tree.order != sort_order) tree::sort_tree(tree->tree, sort_order);
        select_pending_path(*this);
        files_state = Idle{};
        return;
    }
    ++tree_generation;
    tree_cancel->store(true);
    tree_cancel = new_flag();
    files_state = Loading{};
    jobs.spawn([children = jobs.children(), env = env, id = id, cancel = tree_cancel, channel = channel,
                generation = tree_generation, locking = locking] {
        channel->send(TreeLoaded{id, generation, to_job_result(restic::ls(children, *env, id, cancel, locking))});
    });
}

void App::cycle_sort_order() {
    sort_order = tree::next_order(sort_order);
    if (tree) tree::sort_tree(tree->tree, sort_order);
}

void App::refresh() {
    std::optional<std::string> reread_failure;
    if (env_path) {
        auto content = support::read_regular_file(env_path->string(), envfile::max_env_file_bytes);
        if (!content) {
            reread_failure = content.error().one_line();
        } else if (!*content || !support::is_valid_utf8(**content)) {
            reread_failure = env_path->string() + (*content ? ": not UTF-8 text" : ": no longer there");
        } else {
            envfile::Vars vars = envfile::vars_of(**content);
            repository = repository_of(vars);
            env = std::make_shared<const envfile::Vars>(std::move(vars));
        }
    }
    tree_cancel->store(true);
    ++tree_generation;
    tree_cache.clear();
    // The env file may name another repository now, or this one may have become writable.
    locking = restic::LockPolicy{};
    tree.reset();
    files_state = Idle{};
    spawn_snapshots();
    status = reread_failure ? "refreshing with the settings read before: " + *reread_failure : "refreshing…";
    if (reread_failure) error = status;
}

void App::spawn_restore(const std::string& snapshot_id, const std::filesystem::path& target,
                        const std::vector<std::string>& includes) {
    const RestoreExpected expected =
        tree && tree->snapshot_id == snapshot_id ? expected_restore(tree->tree, includes) : RestoreExpected{};
    restore_tracking = RestoreTracking{expected};
    jobs.spawn([children = jobs.children(), env = env, channel = channel, cancel = restore_cancel, locking = locking,
                snapshot_id, target, includes, expected] {
        const auto started = Clock::now();
        std::uint64_t bytes_seen = 0;
        auto result = restic::restore(children, *env, snapshot_id, target, includes, cancel, locking,
                                      [&](const restic::RestoreProgress& progress) {
                                          bytes_seen = progress.bytes;
                                          channel->send(RestoreProgressed{progress});
                                      });
        if (!result) {
            channel->send(RestoreDone{std::unexpected(result.error().one_line())});
            return;
        }
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        channel->send(RestoreDone{finished_restore_text(*result, target, expected, bytes_seen, took)});
    });
}

void App::request_picker() {
    if (!can_pick) {
        status = "no other env file to switch to";
    } else if (std::holds_alternative<RestoreRunning>(restore)) {
        status = "a restore is running: stop it (Esc) before switching the repository";
    } else {
        pick_again = true;
    }
}

void App::start_restore_prompt() {
    if (std::holds_alternative<RestoreRunning>(restore)) {
        status = "a restore is already running";
        return;
    }
    const restic::Snapshot* snapshot = selected_snapshot();
    if (snapshot == nullptr) {
        status = "no snapshot selected";
        return;
    }
    if (focus == Focus::Details) {
        status = "focus Snapshots or Files to restore";
        return;
    }
    std::vector<std::string> includes;
    if (const MarkSet* marked = selected_marks(*this)) {
        includes = paths_to_restore(*marked);
    } else if (focus == Focus::Files) {
        if (!tree) {
            status = "files not loaded yet";
            return;
        }
        const tree::Tree& t = tree->tree;
        if (t.selected >= t.visible.size()) {
            status = "no file selected";
            return;
        }
        if (selected_is_removed(*this)) {
            status = "a removed entry is not in this snapshot: restore it from the older one";
            return;
        }
        includes.emplace_back(t.nodes[t.visible[t.selected].node].path);
    }
    std::string input = "~/restic-restore-" + snapshot->short_id;
    const std::size_t cursor = input.size();
    restore = RestorePrompt{std::move(input), snapshot->short_id, std::move(includes), cursor};
}

std::string incomplete_restore_text(const std::filesystem::path& target) {
    return "restore stopped: " + target.string() + " holds an incomplete restore";
}

std::string restore_outcome_text(std::string_view output, const std::filesystem::path& target) {
    std::size_t start = 0;
    while (start <= output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = output.substr(start, end - start);
        if (end < output.size() && line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with("Summary:")) return std::string(line);
        start = end + 1;
    }
    return "restore finished: " + target.string();
}

}  // namespace cofferlens::app
