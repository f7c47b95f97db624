#pragma once
// Whether the connection to the host is up, as data the dashboard shows: written by the link's
// own thread, read by anyone.

#include <chrono>
#include <cstdint>
#include <string>

namespace emberwick::sshclient {

struct LinkHealth {
    enum class State {
        Online,      // connected
        Offline,     // lost; the next attempt starts at `nextAttempt`
        Connecting,  // an attempt is under way
        Refused,     // the host key no longer matches: no further attempts on their own
    };
    State state = State::Online;
    std::string reason;  // why the link was lost, or why the last attempt failed
    std::chrono::steady_clock::time_point nextAttempt{};
    std::uint64_t connections = 1;  // grows with every new connection
    std::uint64_t version = 0;      // grows with every change, so a reader can tell news

    bool online() const { return state == State::Online; }
};

}  // namespace emberwick::sshclient
