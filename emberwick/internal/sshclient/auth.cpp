#include "emberwick/internal/sshclient/auth.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/file_descriptor.hpp"
#include "support/regular_file.hpp"

namespace emberwick::sshclient {
namespace {

// The agent protocol's request for the list of keys, and its answer's type.
constexpr unsigned char kRequestIdentities = 11;
constexpr unsigned char kIdentitiesAnswer = 12;

// Reads exactly `size` bytes before the deadline.
bool readFully(int fd, unsigned char* out, std::size_t size, std::chrono::steady_clock::time_point deadline) {
    std::size_t filled = 0;
    while (filled < size) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = recv(fd, out + filled, size - filled, 0);
        if (n <= 0) return false;
        filled += static_cast<std::size_t>(n);
    }
    return true;
}

// How many keys the agent at `path` holds, asked the way ssh-add -l asks; nothing when no
// agent listens there (a stale SSH_AUTH_SOCK, common enough to pass over in silence); an
// error when it does not answer in time (libssh itself would wait forever).
support::Result<std::optional<std::uint32_t>> askAgentForKeys(const std::string& path,
                                                              std::chrono::milliseconds patience) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const support::FileDescriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return support::fail(support::wrap("agent " + path, support::errno_error(errno)));
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
    const unsigned char request[] = {0, 0, 0, 1, kRequestIdentities};
    if (send(fd.get(), request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) {
        return support::fail(support::wrap("agent " + path, support::errno_error(errno)));
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    unsigned char head[9];  // length, type, number of keys
    if (!readFully(fd.get(), head, sizeof head, deadline) || head[4] != kIdentitiesAnswer) {
        return support::fail("agent " + path + " did not answer within " + std::to_string(patience.count() / 1000) +
                             " s");
    }
    return (std::uint32_t{head[5]} << 24) | (std::uint32_t{head[6]} << 16) | (std::uint32_t{head[7]} << 8) |
           std::uint32_t{head[8]};
}

// A private key is a few kilobytes; anything this large is not one.
constexpr std::size_t kMaxKeyFileBytes = 1024 * 1024;

// Without this callback libssh (through OpenSSL) would ask for a PEM key's passphrase on the
// terminal. Being asked at all is how an encrypted key is told from an unreadable one.
int refusePassphrase(const char*, char*, size_t, int, int, void* asked) {
    *static_cast<bool*>(asked) = true;
    return -1;
}

// OpenSSH's rule: a key of our own that group or others may read is not used.
support::Result<void> checkKeyPermissions(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return support::fail(support::wrap(path, support::errno_error(errno)));
    if (info.st_uid == getuid() && (info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return support::fail("permissions " + std::string(mode) + " for " + path + " are too open");
    }
    return {};
}

// The key, nothing when the file does not exist, or why the file cannot be used.
support::Result<std::optional<KeyMethod>> loadKey(const std::string& path) {
    const auto content = support::read_regular_file(path, kMaxKeyFileBytes);
    if (!content) return support::fail(content.error());
    if (!content->has_value()) return std::nullopt;
    if (auto allowed = checkKeyPermissions(path); !allowed) return support::fail(allowed.error());
    ssh_key key = nullptr;
    bool askedForPassphrase = false;
    if (ssh_pki_import_privkey_base64((*content)->c_str(), nullptr, refusePassphrase, &askedForPassphrase, &key) !=
        SSH_OK) {
        if (askedForPassphrase)
            return support::fail("key file " + path + " is encrypted: add it to the agent with ssh-add");
        return support::fail("key file " + path + " is not a private key libssh can read");
    }
    return KeyMethod{path, std::shared_ptr<ssh_key_struct>(key, KeyDeleter{})};
}

std::string bracketList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ' ';
        out += items[i];
    }
    return out + "]";
}

}  // namespace

std::string sshDirectory() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return ".ssh";
    const std::string_view path(home);
    return std::string(path) + (path.ends_with('/') ? ".ssh" : "/.ssh");
}

support::Result<std::optional<AgentMethod>> agentAuth(std::chrono::milliseconds patience) {
    const char* socketPath = std::getenv("SSH_AUTH_SOCK");
    if (socketPath == nullptr || *socketPath == '\0') return std::nullopt;
    const auto keys = askAgentForKeys(socketPath, patience);
    if (!keys) return support::fail(keys.error());
    if (!keys->has_value() || **keys == 0) return std::nullopt;
    return AgentMethod{socketPath, **keys};
}

support::Result<AuthPlan> buildAuthMethods(const std::vector<std::string>& keyPaths) {
    AuthPlan plan;
    if (auto agent = agentAuth(kAgentPatience); !agent) {
        plan.skipped.push_back(agent.error());
    } else if (agent->has_value()) {
        plan.methods.emplace_back(std::move(**agent));
    }

    std::vector<std::string> candidates = keyPaths;
    if (keyPaths.empty()) {
        const std::string sshDir = sshDirectory();
        for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) candidates.push_back(sshDir + "/" + name);
    }
    for (const auto& path : candidates) {
        auto key = loadKey(path);
        // The key the user named is the one wanted: its fault stops the login.
        if (!key && !keyPaths.empty()) return support::fail(key.error());
        if (!key) {
            plan.skipped.push_back(key.error());
        } else if (key->has_value()) {
            plan.methods.emplace_back(std::move(**key));
        }
    }
    if (plan.methods.empty() && !plan.skipped.empty()) return support::fail(plan.skipped.front());
    if (plan.methods.empty()) {
        return support::fail("no SSH auth method available \u2014 no agent (SSH_AUTH_SOCK) and no key files found in " +
                             bracketList(candidates));
    }
    return plan;
}

}  // namespace emberwick::sshclient
