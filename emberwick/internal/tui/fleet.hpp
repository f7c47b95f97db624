#pragma once
// Several servers in one dashboard: the model of each server, kept exactly as a dashboard of
// that server alone, and a combined model whose figures are the sums of theirs. Which of them
// the screen shows is the focus. With one server there is no combined model: that server's
// model is the dashboard.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emberwick/internal/tui/model.hpp"

namespace emberwick::tui {

inline constexpr int focusAll = -1;

// One server as the command line names it.
struct fleetMember {
    std::shared_ptr<sshclient::Client> client;  // empty when it could not be reached
    std::string name;                           // unique within the fleet
    std::string logPath;
    std::optional<support::Error> err;  // why it could not be reached
};

struct fleet {
    std::vector<model> servers;  // in the order of the command line
    model all;                   // what "all servers" shows; unused with one server
    int focus = focusAll;        // the server shown alone, or focusAll
};

// A command of one server's model.
struct serverCommand {
    std::size_t server = 0;
    Command command;
};

fleet initialFleet(std::vector<fleetMember> members, Clock now);
std::vector<serverCommand> Init(fleet& f);
// Applies one message: a server's own to that server, the user's to every model, so that
// each stays what a dashboard of that server alone would be.
std::vector<serverCommand> Update(fleet& f, const Msg& msg);
// The model on screen.
const model& shown(const fleet& f);

}  // namespace emberwick::tui
