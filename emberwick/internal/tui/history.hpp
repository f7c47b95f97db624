#pragma once
// Loading the history tabs' slots: when, how often, and folding in what arrived.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "emberwick/internal/tui/model.hpp"

namespace emberwick::tui {

// History loading of the tab's slot (tabs 1 and 3 share slot 0).
std::vector<Command> ensureHistory(model& m, viewTab tab);
std::vector<Command> maybeRefreshHistory(model& m, viewTab tab);
// Loads the slot again at once, whatever its age or last outcome; nothing while a load runs.
std::vector<Command> reloadHistory(model& m, viewTab tab);
void applyHistoryProgress(model& m, const historyProgressMsg& msg);
void applyHistoryLoaded(model& m, const historyLoadedMsg& msg);
// The loading banner of a slot's first load: "▒▒ LOADING HISTORY — 3 of 9 files ▒▒" once
// the server has said how far it is.
std::string loadingBanner(const historyState& slot, std::string_view what);
// While a later load runs over the figures still shown: "reloading 3 of 9 files" (or only
// "reloading" before the server has said how far it is); else empty.
std::string reloadingNote(const historyState& slot);
// Loads again the slots whose last load the link cut off.
std::vector<Command> retryHistoryCutOffByTheLink(model& m);
// Fills the tab's slot with what the window's figures `agg` show at `now`.
void fillHistorySlot(historyState& slot, viewTab tab, std::shared_ptr<const parser::AggregatedHistory> agg,
                     std::chrono::system_clock::time_point now);
// The slot of the tab (tabs 1 and 3 share slot 0).
std::size_t historySlotOf(viewTab tab);
// The time span of one bar of the tab's chart.
std::chrono::hours historyBucketSize(viewTab tab);

}  // namespace emberwick::tui
