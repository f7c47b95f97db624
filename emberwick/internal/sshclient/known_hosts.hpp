#pragma once
// Checking the server's host key against the user's known_hosts file (read only).

#include <string>

#include <libssh/libssh.h>

#include "support/result.hpp"

namespace emberwick::sshclient {

// How the file's entries for `hostPort` relate to `serverKey`. hostPort is "host" for port 22
// and "[host]:port" otherwise, as OpenSSH writes it; hashed names match too.
enum class HostKeyStatus { Known, Unknown, Changed };

// Reads the file line by line, so one unparsable line does not hide the others. Fails when
// the file exists but cannot be read.
support::Result<HostKeyStatus> lookUpHostKey(const std::string& knownHostsPath, const std::string& hostPort,
                                             ssh_key serverKey);

// Known, or the error that stops the connection (unknown host, changed key, unreadable file).
support::Result<void> verifyHostKey(const std::string& knownHostsPath, const std::string& host, int port,
                                    ssh_key serverKey);

}  // namespace emberwick::sshclient
