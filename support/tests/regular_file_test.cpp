// The bounded reader on real files of every kind: what it reads, what it refuses without
// blocking, and that the refusal names the file.

#include "support/regular_file.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace support {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh temporary directory, so that files, links and sockets of one test cannot
// meet those of another.
class RegularFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and the real
        // name is read back from it.
        std::string pattern = (fs::temp_directory_path() / "regular-file-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // The temporary stream closes at the end of its statement, so the content can be read once the
    // path is returned. An existing file of that name is truncated, which lets a loop reuse it.
    std::string write(const std::string& name, const std::string& content) {
        const auto path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    fs::path dir;
};

TEST_F(RegularFile, ReadsFilesUpToTheLimitAndFollowsSymlinks) {
    struct Case {
        const char* name;
        std::string content;
        std::size_t limit;
    };
    // The limit is inclusive: 4096 bytes pass with a limit of 4096. The binary case gives its
    // length of 4 explicitly, since the NUL would otherwise end the string after "a".
    for (const auto& c :
         {Case{"empty", "", 16}, Case{"small", "KEY=value\n", 16},
          Case{"exactly at the limit", std::string(4096, 'x'), 4096}, Case{"binary", std::string("a\0b\xff", 4), 16}}) {
        const auto path = write("file", c.content);
        const auto read = read_regular_file(path, c.limit);
        // Two layers are checked: the outer one says that no error occurred, the inner one that
        // the file exists.
        ASSERT_TRUE(read) << c.name << ": " << read.error().one_line();
        ASSERT_TRUE(read->has_value()) << c.name;
        EXPECT_EQ(**read, c.content) << c.name;
    }
    const auto target = write("target", "through the link");
    fs::create_symlink(target, dir / "link");
    const auto linked = read_regular_file((dir / "link").string(), 100);
    ASSERT_TRUE(linked && linked->has_value());
    EXPECT_EQ(**linked, "through the link");
}

TEST_F(RegularFile, AMissingFileIsNothingNotAnError) {
    const auto read = read_regular_file((dir / "absent").string(), 100);
    ASSERT_TRUE(read) << read.error().one_line();
    EXPECT_FALSE(read->has_value());
}

// No process has the FIFO open for writing, so a blocking open would hang here instead of failing.
TEST_F(RegularFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
    const auto fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A listening socket: opening it fails, which must be an error, not "missing".
    const auto socketPath = (dir / "sock").string();
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy leaves the last byte alone, and the zeroed address keeps the path terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct Case {
        const char* name;
        std::string path;
        const char* says;
    };
    // The socket fails in open, before its kind is examined, so its message is expected to hold
    // the path and not "a socket".
    for (const auto& c :
         {Case{"FIFO without a writer", fifo, "a FIFO"}, Case{"endless device", "/dev/zero", "a character device"},
          Case{"directory", dir.string(), "a directory"}, Case{"socket", socketPath, socketPath.c_str()}}) {
        // The device is refused by its kind, before the size limit could matter.
        const auto read = read_regular_file(c.path, 1024 * 1024);
        ASSERT_FALSE(read) << c.name;
        EXPECT_NE(read.error().one_line().find(c.path), std::string::npos) << c.name << ": " << read.error().one_line();
        EXPECT_NE(read.error().one_line().find(c.says), std::string::npos) << c.name << ": " << read.error().one_line();
    }
    close(listener);
}

TEST_F(RegularFile, RefusesAFileOverTheLimitNamingItAndTheLimit) {
    // One byte over the limit is the smallest file that must be refused.
    const auto path = write("big", std::string(1024 * 1024 + 1, 'x'));
    const auto read = read_regular_file(path, 1024 * 1024);
    ASSERT_FALSE(read);
    // The limit is an exact multiple of 1024 * 1024, so the message gives it in MiB.
    EXPECT_EQ(read.error().one_line(), path + ": larger than 1 MiB");
}

}  // namespace
}  // namespace support
