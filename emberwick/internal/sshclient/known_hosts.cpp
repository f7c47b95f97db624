/*
 * Decides whether a server's key may be accepted, by the user's known_hosts file alone. The host
 * and port are put into the form that file uses, each line is compared with the key through
 * libssh's parser, and the outcome becomes either success or a message that shows the offered key.
 * Only an exact match that is not revoked succeeds; an unknown host is refused without asking, and
 * the file is not written to.
 */
#include "emberwick/internal/sshclient/known_hosts.hpp"

#include <cctype>
#include <string_view>

#include "support/regular_file.hpp"

namespace emberwick::sshclient {
namespace {

// Changed means that the file has keys for this host but not this one; Unknown means that it has
// none.
enum class HostKeyStatus { Known, Unknown, Changed, Revoked };

// Far more than any real known_hosts file; keeps a path to /dev/zero or a huge file harmless.
constexpr std::size_t kMaxKnownHostsBytes = 16 * 1024 * 1024;

// Host names do not depend on case, so one spelling is used for the lookup. The cast matters
// because std::tolower is undefined for negative char values.
std::string lowerCase(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

enum class LineMatch { OtherHost, SameKey, OtherKey };

// Parses one line without its marker. A line that libssh cannot parse counts as one for another
// host, so a damaged entry neither accepts a key nor stops the search.
LineMatch matchLine(const std::string& hostPort, const std::string& line, ssh_key serverKey) {
    ssh_knownhosts_entry* entry = nullptr;
    if (ssh_known_hosts_parse_line(hostPort.c_str(), line.c_str(), &entry) != SSH_OK || entry == nullptr) {
        return LineMatch::OtherHost;
    }
    const bool same = ssh_key_cmp(entry->publickey, serverKey, SSH_KEY_CMP_PUBLIC) == 0;
    ssh_knownhosts_entry_free(entry);
    return same ? LineMatch::SameKey : LineMatch::OtherKey;
}

support::Result<HostKeyStatus> lookUpHostKey(const std::string& knownHostsPath, const std::string& hostPort,
                                             ssh_key serverKey) {
    const auto content = support::read_regular_file(knownHostsPath, kMaxKnownHostsBytes);
    if (!content) return support::fail(content.error());
    // No content at all is not an error: the host is then simply unknown, and is refused with that
    // message.
    if (!content->has_value()) return HostKeyStatus::Unknown;
    // Every line is looked at: a revoked key is refused even when another line accepts it.
    HostKeyStatus status = HostKeyStatus::Unknown;
    std::string_view rest = **content;
    while (!rest.empty()) {
        const auto lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == '#') continue;
        line.remove_prefix(first);
        if (line.front() == '@') {
            // @cert-authority lines hold keys that sign host certificates, never host keys.
            constexpr std::string_view revoked = "@revoked";
            // The marker must be followed by a blank, so a longer word that merely starts with
            // "@revoked" does not count. Lines with any other marker are skipped.
            if (!line.starts_with(revoked) || line.size() == revoked.size() ||
                (line[revoked.size()] != ' ' && line[revoked.size()] != '\t')) {
                continue;
            }
            line.remove_prefix(revoked.size());
            // Nothing later in the file can outweigh a revocation, so the search ends. A revoked
            // line with a different key says nothing about this one.
            if (matchLine(hostPort, std::string(line), serverKey) == LineMatch::SameKey) return HostKeyStatus::Revoked;
            continue;
        }
        // A match wins whatever the order of lines: for a host with an old RSA entry and a
        // matching ED25519 one, the result is Known. A differing key only replaces Unknown, so it
        // cannot undo an earlier match.
        switch (matchLine(hostPort, std::string(line), serverKey)) {
            case LineMatch::SameKey: status = HostKeyStatus::Known; break;
            case LineMatch::OtherKey:
                if (status == HostKeyStatus::Unknown) status = HostKeyStatus::Changed;
                break;
            case LineMatch::OtherHost: break;
        }
    }
    return status;
}

// "ED25519 key SHA256:…", as OpenSSH names the key it was shown.
std::string describeKey(ssh_key key) {
    std::string type =
        ssh_key_type_to_char(ssh_key_type(key)) == nullptr ? "unknown" : ssh_key_type_to_char(ssh_key_type(key));
    // "ssh-ed25519" ends up as "ED25519", and "ecdsa-sha2-nistp256" as "ECDSA", without its curve.
    if (type.starts_with("ssh-")) type.erase(0, 4);
    if (type.starts_with("ecdsa")) type = "ecdsa";
    for (auto& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    unsigned char* hash = nullptr;
    size_t length = 0;
    // Stays as it is when the hash cannot be computed, so that the message can still be built.
    std::string fingerprint = "SHA256:?";
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == SSH_OK) {
        char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
        if (text != nullptr) fingerprint = text;
        ssh_string_free_char(text);
        ssh_clean_pubkey_hash(&hash);
    }
    return type + " key " + fingerprint;
}

}  // namespace

support::Result<void> verifyHostKey(const std::string& knownHostsPath, const std::string& host, int port,
                                    ssh_key serverKey) {
    const std::string name = lowerCase(host);
    // known_hosts lists the default port by the bare name and others with the port: "Db.Example"
    // on 2222 is looked up as "[db.example]:2222".
    const std::string hostPort = port == 22 ? name : "[" + name + "]:" + std::to_string(port);
    const auto status = lookUpHostKey(knownHostsPath, hostPort, serverKey);
    // A file that cannot be read refuses the login; it is not treated as an empty one.
    if (!status) return support::fail(support::wrap("host key verification failed", status.error()));
    const std::string key = describeKey(serverKey);
    switch (*status) {
        case HostKeyStatus::Known: return {};
        case HostKeyStatus::Unknown:
            return support::fail("host key verification failed: unknown host " + hostPort + " (no entry in " +
                                 knownHostsPath + "); it offers the " + key);
        case HostKeyStatus::Revoked:
            return support::fail("host key verification failed: the " + key + " of " + hostPort +
                                 " is marked @revoked in " + knownHostsPath);
        // Leaves the switch for the return below, so a changed key ends in a refusal like the
        // other unaccepted cases.
        case HostKeyStatus::Changed: break;
    }
    return support::fail("host key verification failed: the host key of " + hostPort +
                         " has changed (it differs from " + knownHostsPath + "); it now offers the " + key);
}

}  // namespace emberwick::sshclient
