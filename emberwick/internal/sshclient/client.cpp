#include "emberwick/internal/sshclient/client.hpp"

#include "emberwick/internal/sshclient/auth.hpp"
#include "emberwick/internal/sshclient/connection.hpp"
#include "emberwick/internal/sshclient/handshake.hpp"
#include "emberwick/internal/sshclient/shell_quote.hpp"
#include "emberwick/internal/sshclient/target.hpp"

namespace emberwick::sshclient {

Client::Client(std::shared_ptr<detail::Connection> connection, std::string host)
    : connection_(std::move(connection)), host_(std::move(host)) {}

Client::~Client() { Close(); }

void Client::Close() { connection_->Close(); }

CommandResult Client::RunCommand(const std::string& command) { return connection_->Run(command).get(); }

support::Result<std::unique_ptr<LineStream>> Client::StreamLines(const std::string& logPath) {
    auto state = std::make_shared<detail::StreamState>();
    // The path is quoted: a path with blanks, quotes or "$" must reach tail as one argument.
    auto started = connection_->Stream("tail -n 0 -F " + shellQuote(logPath) + " 2>/dev/null", state).get();
    if (!started) return support::fail(started.error());
    return std::make_unique<LineStream>(connection_, std::move(state));
}

support::Result<std::shared_ptr<Client>> Connect(const std::string& target, int port, const std::string& keyPath) {
    auto parsed = parseTarget(target);
    if (!parsed) return support::fail(parsed.error());
    // Reading the key files goes through libssh on this thread too.
    silenceLibsshLogging();
    auto methods = buildAuthMethods(keyPath);
    if (!methods) return support::fail(support::wrap("auth setup failed", methods.error()));

    ConnectSettings settings{
        .user = parsed->user,
        .host = parsed->host,
        .port = port,
        .auth = std::move(*methods),
        .sshDir = sshDirectory(),
    };
    const std::string address = parsed->host + ":" + std::to_string(port);
    auto connection = detail::Connection::Open(std::move(settings));
    if (!connection) return support::fail(support::wrap("dial " + address, connection.error()));
    return std::make_shared<Client>(std::move(*connection), parsed->host);
}

}  // namespace emberwick::sshclient
