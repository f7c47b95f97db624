/*
 * Opens a path, decides from the open descriptor whether it is a regular file of acceptable size,
 * then reads it into a string. Because fstat and read use the same descriptor, replacing the path
 * in between cannot change what was checked. The descriptor closes on every return path.
 */
#include "support/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/file_descriptor.hpp"

namespace support {
namespace {

const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// The larger unit is used just for exact multiples, so nothing is rounded: 2048 gives 2 KiB, but
// 1536 gives 1536 bytes.
std::string size_text(std::size_t bytes) {
    if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

Result<std::optional<std::string>> read_regular_file(const std::string& path, std::size_t max_bytes) {
    // O_NONBLOCK makes opening a FIFO return at once instead of waiting for a writer.
    const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        // Absence alone is an empty success; a denied permission, for example, is an error.
        if (errno == ENOENT) return std::nullopt;
        return fail(wrap(path, errno_error(errno)));
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) return fail(wrap(path, errno_error(errno)));
    if (!S_ISREG(info.st_mode)) return fail(path + ": " + kind_of(info.st_mode) + ", not a regular file");
    const auto too_large = [&] { return fail(path + ": larger than " + size_text(max_bytes)); };
    if (static_cast<std::size_t>(info.st_size) > max_bytes) return too_large();

    // The file may grow between fstat and the reads: read at most one byte past the limit.
    std::string content(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t filled = 0;
    while (true) {
        // A full buffer means the file outgrew its fstat size. With size 10 and limit 16 the
        // buffer goes from 11 to 17 bytes, and filling all 17 proves the limit was passed.
        if (filled == content.size()) {
            if (content.size() > max_bytes) return too_large();
            content.resize(std::min(content.size() * 2, max_bytes + 1));
        }
        const ssize_t n = read(fd.get(), content.data() + filled, content.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(wrap(path, errno_error(errno)));
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > max_bytes) return too_large();
    // Cuts the unused tail, including the spare byte.
    content.resize(filled);
    return content;
}

}  // namespace support
