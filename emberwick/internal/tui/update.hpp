#pragma once
// The dashboard's start and update step: the only code that changes the model.

#include <chrono>
#include <string>
#include <vector>

#include "emberwick/internal/tui/model.hpp"

namespace emberwick::tui {

// A fresh model: empty statistics and history slots, the line feed, liveStart = now().
model initialModel(std::shared_ptr<sshclient::Client> client, std::string host, std::string logPath, Clock now);

// Streaming, the first tick and the first host-load sample, started together.
std::vector<Command> Init();

// Applies one message; returns the commands to start, run together.
std::vector<Command> Update(model& m, const Msg& msg);

// Keeps `err` as the last failure of `source`, for the errors overlay.
void recordError(model& m, errorSource source, support::Error err);

// History loading of the tab's slot (tabs 1 and 3 share slot 0).
std::vector<Command> ensureHistory(model& m, viewTab tab);
std::vector<Command> maybeRefreshHistory(model& m, viewTab tab);
// Loads the slot again at once, whatever its age or last outcome; nothing while a load runs.
std::vector<Command> reloadHistory(model& m, viewTab tab);
void applyHistoryLoaded(model& m, const historyLoadedMsg& msg);
// The time span of one bar of the tab's chart.
std::chrono::hours historyBucketSize(viewTab tab);

}  // namespace emberwick::tui
