#pragma once
// The dashboard's start and update step: the only code that changes the model.

#include <chrono>
#include <string>
#include <vector>

#include "emberwick/internal/tui/history.hpp"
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

}  // namespace emberwick::tui
