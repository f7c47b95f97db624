#pragma once
// The part of OpenSSH's client configuration (~/.ssh/config) that says where and as whom to
// log in to a host: HostName, User, Port, IdentityFile and ProxyJump of the Host blocks that
// match it, the first value of each winning, as ssh reads them. Match blocks are not
// understood: their settings are left out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace emberwick::sshclient {

struct HostConfig {
    std::optional<std::string> hostName;  // %h already replaced by the host
    std::optional<std::string> user;
    std::optional<int> port;
    std::vector<std::string> identityFiles;  // ~ and %d, %u, %h, %% replaced
    std::optional<std::string> proxyJump;    // "none" means none, as for ssh
};

// `home` and `localUser` fill in ~, %d and %u.
HostConfig hostConfig(std::string_view configText, std::string_view host, std::string_view home,
                      std::string_view localUser);

}  // namespace emberwick::sshclient
