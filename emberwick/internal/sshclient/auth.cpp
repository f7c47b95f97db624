#include "emberwick/internal/sshclient/auth.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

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

// Without this callback libssh (through OpenSSL) would ask for a PEM key's passphrase on the
// terminal; refusing makes an encrypted key fail to load, so it is skipped silently.
int refusePassphrase(const char*, char*, size_t, int, int, void*) { return -1; }

std::optional<KeyMethod> loadKey(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad()) return std::nullopt;
    ssh_key key = nullptr;
    if (ssh_pki_import_privkey_base64(content.str().c_str(), nullptr, refusePassphrase, nullptr, &key) != SSH_OK) {
        return std::nullopt;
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

std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    return home == nullptr ? std::string() : std::string(home);
}

std::optional<AgentMethod> agentAuth() {
    const char* socketPath = std::getenv("SSH_AUTH_SOCK");
    if (socketPath == nullptr || *socketPath == '\0') return std::nullopt;
    if (!unixSocketAccepts(socketPath)) return std::nullopt;
    return AgentMethod{socketPath};
}

support::Result<std::vector<AuthMethod>> buildAuthMethods(const std::string& keyPath) {
    std::vector<AuthMethod> methods;
    if (auto agent = agentAuth()) methods.emplace_back(std::move(*agent));

    std::vector<std::string> candidates;
    if (!keyPath.empty()) {
        candidates.push_back(keyPath);
    } else {
        const std::string sshDir = [] {
            const std::string home = homeDirectory();
            if (home.empty()) return std::string(".ssh");
            return home.ends_with('/') ? home + ".ssh" : home + "/.ssh";
        }();
        for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) candidates.push_back(sshDir + "/" + name);
    }
    for (const auto& path : candidates) {
        if (auto key = loadKey(path)) methods.emplace_back(std::move(*key));
    }
    if (methods.empty()) {
        return support::fail("no SSH auth method available \u2014 no agent (SSH_AUTH_SOCK) and no key files found in " +
                             bracketList(candidates));
    }
    return methods;
}

}  // namespace emberwick::sshclient
