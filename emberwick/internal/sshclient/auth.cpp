#include "emberwick/internal/sshclient/auth.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/regular_file.hpp"

namespace emberwick::sshclient {
namespace {

bool unixSocketAccepts(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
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

std::optional<AgentMethod> agentAuth() {
    const char* socketPath = std::getenv("SSH_AUTH_SOCK");
    if (socketPath == nullptr || *socketPath == '\0') return std::nullopt;
    if (!unixSocketAccepts(socketPath)) return std::nullopt;
    return AgentMethod{socketPath};
}

support::Result<AuthPlan> buildAuthMethods(const std::string& keyPath) {
    AuthPlan plan;
    if (auto agent = agentAuth()) plan.methods.emplace_back(std::move(*agent));

    std::vector<std::string> candidates;
    if (!keyPath.empty()) {
        candidates.push_back(keyPath);
    } else {
        const std::string sshDir = sshDirectory();
        for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) candidates.push_back(sshDir + "/" + name);
    }
    for (const auto& path : candidates) {
        auto key = loadKey(path);
        // The key the user named is the one wanted: its fault stops the login.
        if (!key && !keyPath.empty()) return support::fail(key.error());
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
