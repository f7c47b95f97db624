// The known_hosts check over any file content: a line loop that reads markers, host
// patterns, hashed names and keys written by hand or by other tools. It must never crash, and
// it may only accept the server's key when the file holds that key's material (the base64 of
// its 32 bytes; the type name before them may be spelt in other ways that decode alike).

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <libssh/libssh.h>
#include <sys/mman.h>
#include <unistd.h>

#include "emberwick/internal/sshclient/known_hosts.hpp"

namespace {

// The key the server shows: a fixed one, so that seeds can hold it and reach the accepting path.
constexpr const char* serverKeyText = "AAAAC3NzaC1lZDI1NTE5AAAAIHn1OKg5Tmw4IuP4g7Q4i4zUpRvTlak0/q9MjNAGRWUV";
constexpr const char* serverKeyMaterial = "AAAAIHn1OKg5Tmw4IuP4g7Q4i4zUpRvTlak0/q9MjNAGRWUV";

ssh_key serverKey() {
    ssh_key key = nullptr;
    if (ssh_pki_import_pubkey_base64(serverKeyText, SSH_KEYTYPE_ED25519, &key) != SSH_OK) std::abort();
    return key;
}

// The file lives in memory (a memfd, which is a regular file), so runs leave nothing behind.
const std::string& writeFile(std::string_view content) {
    static const int fd = memfd_create("known_hosts", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, content.data(), content.size(), 0) != static_cast<ssize_t>(content.size()))
        std::abort();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ssh_key key = serverKey();
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    // The first line break splits off a host (and port) to check; the rest is the file.
    const std::size_t split = content.find('\n');
    const std::string host(content.substr(0, split == std::string_view::npos ? 0 : std::min<std::size_t>(split, 64)));
    const std::string_view file = split == std::string_view::npos ? content : content.substr(split + 1);
    const std::string& path = writeFile(file);
    const int port = size > 0 && data[0] % 2 ? 2222 : 22;
    const auto verdict = emberwick::sshclient::verifyHostKey(path, host.empty() ? "127.0.0.1" : host, port, key);
    if (verdict && file.find(serverKeyMaterial) == std::string_view::npos) std::abort();
    return 0;
}
