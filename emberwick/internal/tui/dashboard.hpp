#pragma once
// The dashboard as a program of the model / update / view framework: the pure update step's
// commands become framework commands that run on workers against the SSH client.

#include <memory>
#include <string>

#include "emberwick/internal/tui/fleet.hpp"
#include "emberwick/internal/tui/model.hpp"
#include "support/result.hpp"
#include "termkit/core/backend.hpp"
#include "termkit/elm/cmd.hpp"
#include "termkit/elm/styled_text.hpp"

namespace emberwick::tui {

class Dashboard {
public:
    using Msg = tui::Msg;

    explicit Dashboard(fleet f) : fleet_(std::move(f)) {}

    termkit::elm::Cmd<Msg> Init();
    termkit::elm::Cmd<Msg> Update(Msg msg);
    termkit::elm::StyledText View();

private:
    termkit::elm::Cmd<Msg> toCmd(const serverCommand& command) const;
    termkit::elm::Cmd<Msg> toCmd(const std::vector<serverCommand>& commands) const;

    fleet fleet_;
};

// Runs the dashboard of `servers` full-screen until the user quits; on `backend` instead of
// the controlling terminal when one is given. The quit key closes every client so that running
// remote commands end at once; the caller's own Close afterwards is then a no-op.
support::Result<void> Run(std::vector<fleetMember> servers, termkit::core::Backend* backend = nullptr);

}  // namespace emberwick::tui
