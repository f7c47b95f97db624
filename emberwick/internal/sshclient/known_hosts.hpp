#pragma once
// Checking the server's host key against the user's known_hosts file (read only).

#include <string>

#include <libssh/libssh.h>

#include "support/result.hpp"

namespace emberwick::sshclient {

// Passes when an entry for the host (plain or hashed, "[host]:port" for a port other than 22)
// holds serverKey and no @revoked line for the host holds it; otherwise the error that stops
// the connection (unknown host, changed or revoked key, naming the key's type and SHA256
// fingerprint as OpenSSH does, or an unreadable file). @cert-authority lines are not host
// keys. The file is only read, line by line, so that one unparsable line does not hide the
// others.
support::Result<void> verifyHostKey(const std::string& knownHostsPath, const std::string& host, int port,
                                    ssh_key serverKey);

}  // namespace emberwick::sshclient
