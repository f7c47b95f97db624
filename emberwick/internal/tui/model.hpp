#pragma once
// The dashboard's state, its messages and the commands its update step asks for.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "emberwick/internal/parser/aggregated_history.hpp"
#include "emberwick/internal/parser/history_progress.hpp"
#include "emberwick/internal/parser/stats.hpp"
#include "emberwick/internal/sshclient/link_health.hpp"
#include "emberwick/internal/sshclient/stream_status.hpp"
#include "emberwick/internal/tui/rate_meter.hpp"
#include "support/bounded_queue.hpp"
#include "support/error.hpp"
#include "termkit/elm/messages.hpp"

namespace emberwick::sshclient {
class Client;
}

namespace emberwick::tui {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// Tab numbers: 0 live, 1 last 24 hours, 2 last 7 days, 3 errors (shares slot 0 with tab 1).
using viewTab = int;
inline constexpr viewTab tabLive = 0;
inline constexpr viewTab tabDay = 1;
inline constexpr viewTab tabWeek = 2;
inline constexpr viewTab tabErrors = 3;

inline constexpr std::size_t maxLinesPerDrain = 10000;
// Room for a burst of a busy log; a full queue holds the remote tail back.
inline constexpr std::size_t lineQueueCapacity = 8192;
inline constexpr auto chainedDrainPatience = std::chrono::milliseconds(100);
inline constexpr int recentErrorsKept = 100;
inline constexpr auto historyMaxAge = std::chrono::minutes(5);

inline constexpr auto historyRetryAfterFailure = std::chrono::seconds(30);
// A follow that delivered nothing for this long gets a notice on LIVE.
inline constexpr auto quietStreamNotice = std::chrono::minutes(1);

// Where a failure shown in the errors overlay came from; one entry is kept per source.
enum class errorSource { Link, Stream, HostLoad, History };
inline constexpr std::size_t errorSourceCount = 4;

struct recordedError {
    support::Error err;
    std::chrono::system_clock::time_point at;
};

enum class overlayKind { None, Help, Errors };

// One server's bars in a fleet's stacked chart.
struct serverBars {
    std::string server;
    std::vector<parser::Bucket> buckets;  // oldest first
};

// One history slot: what the history and errors tabs show.
struct historyState {
    std::shared_ptr<parser::Stats> stats;    // empty until a successful load
    std::vector<parser::Bucket> buckets;     // oldest first
    std::vector<parser::ErrorEntry> errors;  // newest first
    bool loaded = false;                     // a load has completed, successfully or not
    bool loading = false;                    // the first load is in flight (drives the loading banner)
    bool inFlight = false;                   // any load of this slot is in flight, so loads never overlap
    std::chrono::system_clock::time_point loadedAt{};
    std::optional<support::Error> err;                // the last load's error
    std::optional<parser::HistoryProgress> progress;  // of the load in flight, once the server reported it
    bool retryWhenOnline = false;                     // the last load failed with the link: again once it is back
    // The window's figures as loaded, from which a fleet's combined slot is summed.
    std::shared_ptr<const parser::AggregatedHistory> agg;
    // A fleet's combined slot only: each server's bars, and the servers whose load failed.
    std::vector<serverBars> stack;
    std::vector<std::string> missing;
};

// One server of a fleet, as the SERVERS panel lists it.
struct serverSummary {
    std::string name;
    sshclient::LinkHealth link;
    sshclient::StreamHealth stream;
    std::optional<support::Error> fault;  // it could not be reached, or its follow could not start
    std::int64_t requests = 0;
    double requestsPerSec = 0;
    std::int64_t serverErrors = 0;  // answered with 5xx
    bool loadKnown = false;         // a host-load sample came and the last one did not fail
    double cpu = 0;
    std::int64_t memUsed = 0;   // MB
    std::int64_t memTotal = 0;  // MB
};

struct model {
    std::shared_ptr<sshclient::Client> client;  // shared with the commands; closed by Run's caller
    std::string host;                           // the client's host, for the header
    std::string logPath;
    std::shared_ptr<support::BoundedQueue<std::string>> lineCh;  // new log lines, filled by the follow
    std::shared_ptr<sshclient::StreamStatus> streamStatus;       // written by the follow
    sshclient::StreamHealth stream;                              // the follow's health as last seen
    sshclient::LinkHealth link;                                  // the connection's, as last seen
    std::chrono::system_clock::time_point retryAt{};             // of the next attempt while offline
    std::chrono::system_clock::time_point lastLineAt{};          // of the last line, or of the follow's start
    std::shared_ptr<std::stop_source> doneCh;                    // the done signal: stopped on quit, ends the follow
    std::shared_ptr<parser::Stats> liveStats;
    std::chrono::system_clock::time_point liveStart{};
    RateMeter rates;  // of the live requests, by arrival
    viewTab activeTab = tabLive;
    std::array<std::shared_ptr<historyState>, 2> history;
    double cpu = 0;
    std::int64_t memUsed = 0;                   // MB
    std::int64_t memTotal = 0;                  // MB
    std::optional<support::Error> hostLoadErr;  // why the last host-load sample failed
    std::array<std::optional<recordedError>, errorSourceCount> lastErrors;
    int ticks = 0;
    int width = 0;
    int height = 0;
    std::optional<support::Error> err;  // fatal: once set, the view shows only this
    int errorsScrollOffset = 0;
    overlayKind overlay = overlayKind::None;
    Clock now;
    // In a fleet: the combined figures that this server's lines are counted into as well.
    std::shared_ptr<parser::Stats> fleetLiveStats;
    // In a fleet: what the tab bar says of the focus ("web1 · 2/3"); empty with one server.
    std::string focusLabel;
    // The combined view of a fleet only: every server, and whether charts stack them.
    std::vector<serverSummary> servers;
    bool stackedCharts = false;
};

// Messages of the update step.
struct newLinesMsg {
    std::vector<std::string> lines;
    std::optional<sshclient::StreamHealth> health;  // when it changed since the drain was asked for
    std::size_t server = 0;                         // in a fleet, the server it is about
};
struct errMsg {
    support::Error err;
    std::size_t server = 0;  // in a fleet, the server it is about
};
struct sysStatsMsg {
    double cpu = 0;
    std::int64_t memUsed = 0;
    std::int64_t memTotal = 0;
    std::optional<support::Error> err;  // the sample failed; the figures are not valid
    bool linkDown = false;              // it failed because the link went down
    std::size_t server = 0;             // in a fleet, the server it is about
};
struct tickMsg {
    std::chrono::system_clock::time_point at;
};
// How far a running load of the tab's slot is; several come before its historyLoadedMsg.
struct historyProgressMsg {
    viewTab tab = tabDay;
    parser::HistoryProgress progress;
    std::size_t server = 0;  // in a fleet, the server it is about
};
struct linkMsg {
    sshclient::LinkHealth health;
    std::chrono::milliseconds retryIn{0};  // until the next attempt, when the message was made
    std::size_t server = 0;                // in a fleet, the server it is about
};
struct historyLoadedMsg {
    viewTab tab = tabDay;
    std::shared_ptr<parser::AggregatedHistory> agg;  // empty on failure
    std::optional<support::Error> err;
    bool linkDown = false;   // it failed because the link went down
    std::size_t server = 0;  // in a fleet, the server it is about
};

// The framework's key, mouse and window-size messages, then the dashboard's own.
using Msg =
    termkit::elm::Messages<newLinesMsg, errMsg, sysStatsMsg, tickMsg, linkMsg, historyProgressMsg, historyLoadedMsg>;

// A command the update step asks the runtime to start, as data so that the step stays pure.
struct startStreaming {};
struct tick {};
struct fetchSysStats {};
struct drainLines {
    // A drain chained from a batch waits a moment for the next lines before it ends the chain:
    // a queue found empty between two bursts of a busy log would otherwise hold the stream
    // back until the next tick.
    bool waitForLines = false;
};
struct loadHistory {
    viewTab tab = tabDay;
    std::int64_t since = 0;  // window start, Unix seconds, fixed when the command is made
    int days = 0;            // days passed to the remote loader
};
// Looks whether the link's health changed since the model last saw it.
struct watchLink {};
// The next attempt to reconnect, now.
struct reconnectNow {};
struct quit {};

using Command =
    std::variant<startStreaming, tick, fetchSysStats, drainLines, loadHistory, watchLink, reconnectNow, quit>;

}  // namespace emberwick::tui
