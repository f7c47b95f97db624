/*
 * Settles how to reach a host, opens the link and runs the remote jobs on it. Connect takes host,
 * port, user and keys from the request first and the ssh configuration second, loads the keys,
 * then opens a Link for the new Client. RunCommand and StreamLines hand their work to that Link
 * and block on the future it returns. SysStats and LoadAggregatedHistory go through RunCommand and
 * parse the text that comes back.
 */
#include "emberwick/internal/sshclient/client.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include "emberwick/internal/parser/parse_aggregated_output.hpp"

#include "emberwick/internal/sshclient/aggregation_script.hpp"
#include "emberwick/internal/sshclient/auth.hpp"
#include "emberwick/internal/sshclient/handshake.hpp"
#include "emberwick/internal/sshclient/host_load.hpp"
#include "emberwick/internal/sshclient/link.hpp"
#include "emberwick/internal/sshclient/shell_quote.hpp"
#include "emberwick/internal/sshclient/ssh_config.hpp"
#include "emberwick/internal/sshclient/target.hpp"
#include "support/regular_file.hpp"

namespace emberwick::sshclient {
namespace {

// The login name of the user running emberwick, as ssh takes it for a target without one.
std::string localUserName() {
    // The account database wins over the environment. USER counts only when the user id has no
    // entry there, and with neither the name is empty.
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr) return entry->pw_name;
    const char* user = std::getenv("USER");
    return user == nullptr ? std::string() : std::string(user);
}

// The configuration for `alias` in ~/.ssh/config; nothing configured when there is none.
support::Result<HostConfig> userHostConfig(const std::string& alias) {
    constexpr std::size_t kMaxConfigBytes = 1024 * 1024;
    const std::string path = sshDirectory() + "/config";
    const auto text = support::read_regular_file(path, kMaxConfigBytes);
    // Only a failed read stops the connect. A read that yields no text goes on below as an empty
    // configuration.
    if (!text) return support::fail(text.error());
    const char* home = std::getenv("HOME");
    return hostConfig(text->value_or(""), alias, home == nullptr ? "" : home, localUserName());
}

// True for empty text as well, so a failed run without any output counts as having printed
// nothing.
bool blankOnly(std::string_view text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

}  // namespace

Client::Client(std::shared_ptr<detail::Link> link, std::string host) : link_(std::move(link)), host_(std::move(host)) {}

Client::~Client() { Close(); }

void Client::Close() { link_->Close(); }

LinkHealth Client::LinkStatus() const { return link_->Health(); }

void Client::Reconnect() { link_->RetryNow(); }

CommandResult Client::RunCommand(const std::string& command, std::chrono::milliseconds silenceLimit,
                                 OutputLineSink onLine) {
    // Blocks until the I/O thread delivers the result. Called from an onLine sink, it would wait
    // for the very thread it is holding up.
    return link_->Run(endsWithTheSession(command), silenceLimit, std::move(onLine)).get();
}

support::Result<void> Client::StreamLines(const std::string& logPath,
                                          std::shared_ptr<support::BoundedQueue<std::string>> lines,
                                          std::shared_ptr<StreamStatus> status, std::stop_token stop) {
    return link_
        ->Follow(std::make_shared<detail::LogFollow>(
            logPath, detail::StreamTarget{std::move(lines), std::move(status), std::move(stop)}))
        .get();
}

support::Result<HostLoad> Client::SysStats() {
    auto meminfo = RunCommand("cat /proc/meminfo");
    if (!meminfo.status) return support::fail(meminfo.status.error());
    const auto memory = parseMeminfo(meminfo.output);
    // The counters in /proc/stat add up since boot, so a current load needs the difference of two
    // samples. Taking both in one command keeps network delay out of the half second between them.
    auto stat = RunCommand("cat /proc/stat; sleep 0.5; cat /proc/stat");
    if (!stat.status) return support::fail(stat.status.error());
    return HostLoad{.CPU = parseCPUStat(stat.output), .MemUsedMB = memory.usedMB, .MemTotalMB = memory.totalMB};
}

support::Result<std::shared_ptr<parser::AggregatedHistory>> Client::LoadAggregatedHistory(
    const std::string& logPath, std::int64_t days, HistoryProgressSink onProgress) {
    OutputLineSink onLine;
    if (onProgress) {
        // Lines that are not progress reports are skipped here. Every line stays in the collected
        // output too, so the parser below also gets the progress lines.
        onLine = [onProgress = std::move(onProgress)](std::string_view line) {
            if (auto progress = parser::ParseProgressLine(line)) onProgress(*progress);
        };
    }
    auto run = RunCommand(aggregationScript(logPath, days), kSilenceLimit, std::move(onLine));
    // Blocks printed before a failure are still good; only a run that printed nothing fails.
    if (!run.status && blankOnly(run.output))
        return support::fail(support::wrap("aggregation failed", run.status.error()));
    return parser::ParseAggregatedOutput(run.output);
}

support::Result<std::shared_ptr<Client>> Connect(const ConnectRequest& request) {
    // Taken before the configuration and the keys are read, so that loginStart covers that time
    // too.
    const auto start = std::chrono::steady_clock::now();
    auto parsed = parseTarget(request.target);
    // For "ann@web" the alias is "web". A target that does not parse is looked up whole, so plain
    // "web" also gives "web".
    const std::string alias = parsed ? parsed->host : request.target;
    HostConfig config;
    if (request.useSshConfig) {
        auto found = userHostConfig(alias);
        if (!found) return support::fail(found.error());
        config = std::move(*found);
    }
    // Without "user@", the target is a name the configuration knows, as for ssh.
    if (!parsed && !config.hostName && !config.user) return support::fail(parsed.error());
    const std::string host = config.hostName.value_or(alias);
    // The request wins, then the configuration, then 22: with no port requested and Port 2222
    // configured, 2222 is used.
    const int port = request.port.value_or(config.port.value_or(22));
    std::vector<std::string> keyPaths = config.identityFiles;
    // A key given in the request replaces the configured list and is not added to it.
    if (!request.keyPath.empty()) keyPaths = {request.keyPath};

    // Reading the key files goes through libssh on this thread too.
    silenceLibsshLogging();
    auto methods = buildAuthMethods(keyPaths);
    if (!methods) return support::fail(support::wrap("auth setup failed", methods.error()));

    // A user in the target wins over the configured one, and the local login name comes last.
    // ProxyJump "none" is how ssh switches a jump off, so it is passed on as no jump.
    ConnectSettings settings{
        .user = parsed ? parsed->user : config.user.value_or(localUserName()),
        .host = host,
        .port = port,
        .auth = std::move(*methods),
        .sshDir = sshDirectory(),
        .proxyJump = config.proxyJump == "none" ? std::nullopt : config.proxyJump,
        .loginStart = start,
    };
    const std::string address = host + ":" + std::to_string(port);
    auto link = request.keepTrying ? detail::Link::OpenOrKeepTrying(std::move(settings), "dial " + address)
                                   : detail::Link::Open(std::move(settings));
    if (!link) return support::fail(support::wrap("dial " + address, link.error().error));
    // The client keeps the alias as its name, not the HostName dialled: "web" with HostName
    // "node7" connects to node7 and is still called web.
    return std::make_shared<Client>(std::move(*link), alias);
}

support::Result<std::shared_ptr<Client>> Connect(const std::string& target, int port, const std::string& keyPath) {
    // With the configuration off, config stays empty, so a target that does not parse fails with
    // the parse error.
    return Connect(ConnectRequest{.target = target, .port = port, .keyPath = keyPath, .useSshConfig = false});
}

}  // namespace emberwick::sshclient
