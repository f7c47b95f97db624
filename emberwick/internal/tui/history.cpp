/*
 * Decides when a history slot is loaded and folds the results back into the model. The functions
 * that start a load mark the slot and return a command for the caller to run; progress and outcome
 * come back as messages to the two apply functions. `inFlight` is set during any load, `loading`
 * when the tab should show the banner instead of figures, and `loaded` once a load has ended, well
 * or badly.
 */
#include "emberwick/internal/tui/history.hpp"

#include <chrono>

#include <fmt/format.h>

#include "emberwick/internal/tui/update.hpp"

namespace emberwick::tui {
namespace {

using std::chrono::hours;

hours tabWindow(viewTab tab) { return tab == tabWeek ? hours(24 * 7) : hours(24); }

historyState& slotOf(model& m, viewTab tab) { return *m.history[historySlotOf(tab)]; }

std::chrono::system_clock::duration age(const model& m, const historyState& slot) { return m.now() - slot.loadedAt; }

// A failed load is retried sooner than a good one is refreshed: it may have been a passing
// fault, and until it succeeds the tab shows nothing but the error.
std::chrono::system_clock::duration maxAge(const historyState& slot) {
    if (slot.err) return historyRetryAfterFailure;
    return historyMaxAge;
}

// The first bar of a tab's chart: 24 bars of an hour or 28 of 6 hours, the current one last.
std::chrono::sys_seconds windowStart(viewTab tab, std::chrono::system_clock::time_point now) {
    const std::int64_t size = std::chrono::seconds(historyBucketSize(tab)).count();
    const std::int64_t bars = tabWindow(tab) / historyBucketSize(tab);
    const std::int64_t t = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
    // Bars start at multiples of their size since the epoch, so they stay put as `now` moves on.
    // With hourly bars and t = 100000, the current bar is number 27, the first is 27 - 23 = 4, and
    // the window starts at 14400.
    return std::chrono::sys_seconds{std::chrono::seconds{(t / size - (bars - 1)) * size}};
}

// Marks the slot before the command runs, which keeps the other functions from starting a second
// load. The caller must pass the command on: the mark is cleared when applyHistoryLoaded gets the
// outcome.
Command makeLoad(const model& m, viewTab tab, historyState& slot) {
    const auto window = tabWindow(tab);
    slot.inFlight = true;
    slot.progress.reset();
    return loadHistory{tab, windowStart(tab, m.now()).time_since_epoch().count(),
                       static_cast<int>(window.count() / 24) + 1};
}

}  // namespace

std::chrono::hours historyBucketSize(viewTab tab) { return tab == tabWeek ? hours(6) : hours(1); }

std::vector<Command> ensureHistory(model& m, viewTab tab) {
    historyState& slot = slotOf(m, tab);
    if (slot.loading) return {};
    if (slot.loaded) {
        // A slot exactly maxAge old still counts as fresh here, while maybeRefreshHistory already
        // renews it.
        if (slot.inFlight || age(m, slot) <= maxAge(slot)) return {};
        return {makeLoad(m, tab, slot)};
    }
    // Set for a first load; the refresh above leaves it unset so that the old figures stay on
    // screen.
    slot.loading = true;
    return {makeLoad(m, tab, slot)};
}

// Renews a slot that has been loaded before; a first load is left to ensureHistory.
std::vector<Command> maybeRefreshHistory(model& m, viewTab tab) {
    historyState& slot = slotOf(m, tab);
    if (slot.loading || !slot.loaded || slot.inFlight || age(m, slot) < maxAge(slot)) return {};
    return {makeLoad(m, tab, slot)};
}

std::vector<Command> reloadHistory(model& m, viewTab tab) {
    historyState& slot = slotOf(m, tab);
    if (slot.loading || slot.inFlight) return {};
    // Without good figures to keep showing, the tab says that it is loading.
    if (!slot.loaded || slot.err) slot.loading = true;
    return {makeLoad(m, tab, slot)};
}

void applyHistoryProgress(model& m, const historyProgressMsg& msg) {
    historyState& slot = slotOf(m, msg.tab);
    // Progress that arrives after its load has ended is dropped, or it would linger in the slot.
    if (slot.inFlight) slot.progress = msg.progress;
}

std::string loadingBanner(const historyState& slot, std::string_view what) {
    if (!slot.progress) return fmt::format("▒▒ LOADING {} ▒▒", what);
    return fmt::format("▒▒ LOADING {} — {} of {} files ▒▒", what, slot.progress->done, slot.progress->found);
}

std::string reloadingNote(const historyState& slot) {
    // During a first load the banner already tells the progress.
    if (!slot.inFlight || slot.loading) return {};
    if (!slot.progress) return "reloading";
    return fmt::format("reloading {} of {} files", slot.progress->done, slot.progress->found);
}

void applyHistoryLoaded(model& m, const historyLoadedMsg& msg) {
    historyState& slot = slotOf(m, msg.tab);
    slot.progress.reset();
    // Set after a failure too: together with `loadedAt` it makes the next attempt wait for the
    // retry interval.
    slot.loaded = true;
    slot.loading = false;
    slot.inFlight = false;
    slot.loadedAt = m.now();
    slot.err = msg.err;
    slot.retryWhenOnline = msg.err && msg.linkDown;
    if (msg.err) recordError(m, errorSource::History, *msg.err);
    // After a failure the slot keeps its earlier figures, and `err` tells that the last load went
    // wrong.
    if (msg.err || !msg.agg) return;
    fillHistorySlot(slot, msg.tab, msg.agg, m.now());
    m.errorsScrollOffset = 0;
}

std::vector<Command> retryHistoryCutOffByTheLink(model& m) {
    std::vector<Command> loads;
    // These two tabs cover both slots.
    for (const viewTab tab : {tabDay, tabWeek}) {
        if (!slotOf(m, tab).retryWhenOnline) continue;
        // Cleared before reloading, so one cut-off leads to one retry; if that fails the same way,
        // applyHistoryLoaded sets the flag again.
        slotOf(m, tab).retryWhenOnline = false;
        const auto load = reloadHistory(m, tab);
        loads.insert(loads.end(), load.begin(), load.end());
    }
    return loads;
}

void fillHistorySlot(historyState& slot, viewTab tab, std::shared_ptr<const parser::AggregatedHistory> agg,
                     std::chrono::system_clock::time_point now) {
    slot.stats = agg->ToStats();
    slot.buckets =
        agg->ToBuckets(historyBucketSize(tab), windowStart(tab, now), std::chrono::floor<std::chrono::seconds>(now));
    slot.errors = agg->RecentErrors(recentErrorsKept);
    // Moved last, because the lines above still read from `agg`.
    slot.agg = std::move(agg);
}

std::size_t historySlotOf(viewTab tab) { return tab == tabWeek ? 1 : 0; }

}  // namespace emberwick::tui
