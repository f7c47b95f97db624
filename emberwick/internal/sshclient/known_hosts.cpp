#include "emberwick/internal/sshclient/known_hosts.hpp"

#include <cctype>
#include <string_view>

#include "support/regular_file.hpp"

namespace emberwick::sshclient {
namespace {

enum class HostKeyStatus { Known, Unknown, Changed };

// Far more than any real known_hosts file; keeps a path to /dev/zero or a huge file harmless.
constexpr std::size_t kMaxKnownHostsBytes = 16 * 1024 * 1024;

std::string lowerCase(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

support::Result<HostKeyStatus> lookUpHostKey(const std::string& knownHostsPath, const std::string& hostPort,
                                             ssh_key serverKey) {
    const auto content = support::read_regular_file(knownHostsPath, kMaxKnownHostsBytes);
    if (!content) return support::fail(content.error());
    if (!content->has_value()) return HostKeyStatus::Unknown;
    bool hostListed = false;
    std::string_view rest = **content;
    while (!rest.empty()) {
        const auto lf = rest.find('\n');
        const std::string line(rest.substr(0, lf));
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        const auto first = line.find_first_not_of(" \t\r");
        // Comments, blank lines and marker lines (@revoked, @cert-authority) name no plain key.
        if (first == std::string::npos || line[first] == '#' || line[first] == '@') continue;
        ssh_knownhosts_entry* entry = nullptr;
        if (ssh_known_hosts_parse_line(hostPort.c_str(), line.c_str(), &entry) != SSH_OK || entry == nullptr) continue;
        hostListed = true;
        const bool same = ssh_key_cmp(entry->publickey, serverKey, SSH_KEY_CMP_PUBLIC) == 0;
        ssh_knownhosts_entry_free(entry);
        if (same) return HostKeyStatus::Known;
    }
    return hostListed ? HostKeyStatus::Changed : HostKeyStatus::Unknown;
}

}  // namespace

support::Result<void> verifyHostKey(const std::string& knownHostsPath, const std::string& host, int port,
                                    ssh_key serverKey) {
    const std::string name = lowerCase(host);
    const std::string hostPort = port == 22 ? name : "[" + name + "]:" + std::to_string(port);
    const auto status = lookUpHostKey(knownHostsPath, hostPort, serverKey);
    if (!status) return support::fail(support::wrap("host key verification failed", status.error()));
    switch (*status) {
        case HostKeyStatus::Known: return {};
        case HostKeyStatus::Unknown:
            return support::fail("host key verification failed: unknown host " + hostPort + " (no entry in " +
                                 knownHostsPath + ")");
        case HostKeyStatus::Changed: break;
    }
    return support::fail("host key verification failed: the host key of " + hostPort +
                         " has changed (it differs from " + knownHostsPath + ")");
}

}  // namespace emberwick::sshclient
