// The host-key check against known_hosts files of every shape OpenSSH writes.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "emberwick/internal/sshclient/known_hosts.hpp"
#include "tests/support/process.hpp"

namespace emberwick::sshclient {
namespace {

// Checks what verifyHostKey says about a server key for a given known_hosts text, host and port.
// Each test starts with two new ed25519 pairs from ssh-keygen: one public key is loaded through
// libssh as the key the server offers, the other plays a different key. The tests build entries
// from the two key lines, and check() writes them to the file and turns the result into text to
// compare. KeyFree lets a unique_ptr give the libssh key back when the fixture ends.
struct KeyFree {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};

class KnownHosts : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"server", "other"}) {
            // The empty -N means no passphrase, so ssh-keygen does not stop to ask for one.
            fixtures::run_ok({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", dir_ / name});
            // A .pub file holds type, key and comment. Cutting at the last space drops the comment
            // and the line feed with it, so the tests can put host names in front and their own
            // comment or line end behind.
            std::string line = fixtures::read_file(dir_ / (std::string(name) + ".pub"));
            (name == std::string("server") ? serverLine_ : otherLine_) = line.substr(0, line.rfind(' '));
        }
        // libssh allocates the key and hands it out through the pointer. serverKey_ takes it over
        // only after the import is known to have worked.
        ssh_key key = nullptr;
        ASSERT_EQ(ssh_pki_import_pubkey_file((dir_ / "server.pub").c_str(), &key), SSH_OK);
        serverKey_.reset(key);
    }

    // The outcome for `content` as the known_hosts file: "ok", or the error message.
    std::string check(const std::string& content, const std::string& host, int port) {
        // Replaces the file as a whole, so no entry of an earlier case carries over into the next.
        fixtures::write_file(dir_ / "known_hosts", content);
        auto verified = verifyHostKey(dir_ / "known_hosts", host, port, serverKey_.get());
        return verified ? "ok" : verified.error().one_line();
    }

    fixtures::TempDir dir_{"knownhosts"};
    std::string serverLine_, otherLine_;
    // ssh_key is itself a pointer to ssh_key_struct, so the struct is what the unique_ptr has to
    // name.
    std::unique_ptr<ssh_key_struct, KeyFree> serverKey_;
};

// ssh-keygen -H rewrites the file in place with hashed host names. The salt is random, so the
// result differs from call to call and cannot be written into the test as a constant.
std::string hashed(const fixtures::TempDir& dir, const std::string& content) {
    fixtures::write_file(dir / "to_hash", content);
    fixtures::run_ok({"ssh-keygen", "-q", "-H", "-f", dir / "to_hash"});
    return fixtures::read_file(dir / "to_hash");
}

TEST_F(KnownHosts, MatchesByNameAndPortAndKey) {
    struct Case {
        const char* name;
        std::string content, host;
        int port;
        std::string outcome;  // "ok", "unknown", "changed" or "revoked"
    };
    // A port other than 22 is looked up as [name]:port: an entry for plain example.com says
    // nothing about port 2222, and one for [example.com]:2222 nothing about port 22. "unknown"
    // means that no usable entry names the host, "changed" that entries name it but none holds the
    // offered key. A matching entry further down therefore still wins over a different key above
    // it.
    const std::vector<Case> cases = {
        {"plain name", "example.com " + serverLine_ + "\n", "example.com", 22, "ok"},
        {"name in another case", "example.com " + serverLine_ + "\n", "EXAMPLE.com", 22, "ok"},
        {"second of two names, with a comment", "alias,example.com " + serverLine_ + " comment\n", "example.com", 22,
         "ok"},
        {"[name]:port", "[example.com]:2222 " + serverLine_ + "\n", "example.com", 2222, "ok"},
        {"plain name, other port", "example.com " + serverLine_ + "\n", "example.com", 2222, "unknown"},
        {"[name]:port, port 22", "[example.com]:2222 " + serverLine_ + "\n", "example.com", 22, "unknown"},
        {"commented out", "# example.com " + serverLine_ + "\n\nother.org " + serverLine_ + "\n", "example.com", 22,
         "unknown"},
        {"other key", "example.com " + otherLine_ + "\n", "example.com", 22, "changed"},
        {"other key, then the right one", "example.com " + otherLine_ + "\nexample.com " + serverLine_ + "\n",
         "example.com", 22, "ok"},
        // Lines libssh cannot parse must not hide the entries after them.
        {"unparsable lines first",
         "garbage\nexample.com ssh-ed25519 !!!notbase64\n[example.com]:2222 " + otherLine_ + "\n", "example.com", 2222,
         "changed"},
        {"revoked", "@revoked example.com " + serverLine_ + "\n", "example.com", 22, "revoked"},
        // A revoked key stays refused whatever other lines say, before or after.
        {"accepted, then revoked", "example.com " + serverLine_ + "\n@revoked example.com " + serverLine_ + "\n",
         "example.com", 22, "revoked"},
        {"revoked for every host", "@revoked * " + serverLine_ + "\nexample.com " + serverLine_ + "\n", "example.com",
         22, "revoked"},
        {"another key revoked", "@revoked example.com " + otherLine_ + "\nexample.com " + serverLine_ + "\n",
         "example.com", 22, "ok"},
        {"revoked for another host", "@revoked other.org " + serverLine_ + "\nexample.com " + serverLine_ + "\n",
         "example.com", 22, "ok"},
        // A certificate authority's key is no host key, not even when it is the server's.
        {"cert authority only", "@cert-authority example.com " + serverLine_ + "\n", "example.com", 22, "unknown"},
        {"cert authority, then the key",
         "@cert-authority example.com " + otherLine_ + "\nexample.com " + serverLine_ + "\n", "example.com", 22, "ok"},
        {"hashed name", hashed(dir_, "[127.0.0.1]:2222 " + serverLine_ + "\n"), "127.0.0.1", 2222, "ok"},
        {"hashed name, other key", hashed(dir_, "[127.0.0.1]:2222 " + otherLine_ + "\n"), "127.0.0.1", 2222, "changed"},
        {"empty file", "", "example.com", 22, "unknown"},
    };
    for (const auto& c : cases) {
        const auto outcome = check(c.content, c.host, c.port);
        if (c.outcome == "ok") {
            EXPECT_EQ(outcome, "ok") << c.name;
        } else {
            // Maps the short outcome to words from the message; whatever is neither "unknown" nor
            // "changed" is taken as "revoked".
            const char* says = c.outcome == "unknown"   ? "unknown host"
                               : c.outcome == "changed" ? "has changed"
                                                        : "is marked @revoked";
            EXPECT_NE(outcome.find(says), std::string::npos) << c.name << " gave: " << outcome;
        }
    }
}

// Compares whole messages, so the wording is fixed here, while the table above looks only for a
// few words of it.
TEST_F(KnownHosts, RefusalsNameTheKeyTypeAndItsSha256FingerprintAsOpenSshDoes) {
    // ssh-keygen -l prints "256 SHA256:… comment (ED25519)".
    const auto listed = fixtures::run_ok({"ssh-keygen", "-l", "-f", dir_ / "server.pub"});
    const auto start = listed.find("SHA256:");
    // Cuts from "SHA256:" up to the next space: "256 SHA256:abc me (ED25519)" gives "SHA256:abc".
    const std::string fingerprint = listed.substr(start, listed.find(' ', start) - start);
    const std::string key = "ED25519 key " + fingerprint;
    // On port 22 the message names the bare host; on another port it uses the [name]:port form,
    // which is also how the file lists it.
    EXPECT_EQ(check("", "example.com", 22), "host key verification failed: unknown host example.com (no entry in " +
                                                dir_ / "known_hosts" + "); it offers the " + key);
    EXPECT_EQ(check("[example.com]:2222 " + otherLine_ + "\n", "example.com", 2222),
              "host key verification failed: the host key of [example.com]:2222 has changed (it differs from " +
                  dir_ / "known_hosts" + "); it now offers the " + key);
    EXPECT_EQ(
        check("@revoked example.com " + serverLine_ + "\n", "example.com", 22),
        "host key verification failed: the " + key + " of example.com is marked @revoked in " + dir_ / "known_hosts");
}

TEST_F(KnownHosts, MissingFileMeansUnknownAndUnreadableFileIsAnError) {
    // A file that does not exist gives the same refusal as one without an entry, not a read error.
    auto missing = verifyHostKey(dir_ / "absent", "example.com", 22, serverKey_.get());
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().one_line().find("unknown host example.com"), std::string::npos);

    std::filesystem::create_directory(dir_ / "a_directory");
    // Opening a fifo for reading normally waits for a writer, and this one has none; /dev/zero has
    // no end. A check that simply read the file would hang on the one and keep reading on the
    // other.
    ASSERT_EQ(mkfifo((dir_ / "a_fifo").c_str(), 0600), 0);
    // Neither may block or fill memory: each is refused at once, by name.
    for (const std::string& path : {dir_ / "a_directory", dir_ / "a_fifo", std::string("/dev/zero")}) {
        auto unreadable = verifyHostKey(path, "example.com", 22, serverKey_.get());
        ASSERT_FALSE(unreadable) << path;
        // message() gives only the outermost text; the path and the reason show up in one_line().
        EXPECT_EQ(unreadable.error().message(), "host key verification failed");
        EXPECT_NE(unreadable.error().one_line().find(path + ": "), std::string::npos) << unreadable.error().one_line();
    }
}

}  // namespace
}  // namespace emberwick::sshclient
