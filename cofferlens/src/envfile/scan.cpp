#include "cofferlens/src/envfile/scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "cofferlens/src/envfile/parse.hpp"
#include "support/utf8.hpp"

namespace cofferlens::envfile {
namespace {

using support::is_valid_utf8;

enum class Kind { directory, regular, other };

// Owns an open directory stream.
class Directory {
public:
    explicit Directory(DIR* dir) : dir_(dir) {}
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory() {
        if (dir_ != nullptr) closedir(dir_);
    }
    DIR* get() const { return dir_; }
    int fd() const { return dirfd(dir_); }

private:
    DIR* dir_;
};

// The next entry other than "." and "..", nothing at the end, or the error of a failed read.
support::Result<std::optional<dirent*>> next_entry(DIR* dir) {
    while (true) {
        errno = 0;
        dirent* entry = readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) return support::fail(support::errno_error(errno));
            return std::nullopt;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") return entry;
    }
}

// The entry's type, not following symbolic links.
support::Result<Kind> kind_of(int dir_fd, const dirent* entry) {
    switch (entry->d_type) {
        case DT_DIR: return Kind::directory;
        case DT_REG: return Kind::regular;
        case DT_UNKNOWN: break;
        default: return Kind::other;
    }
    struct stat st {};
    if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return support::fail(support::errno_error(errno));
    }
    if (S_ISDIR(st.st_mode)) return Kind::directory;
    if (S_ISREG(st.st_mode)) return Kind::regular;
    return Kind::other;
}

bool is_hidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

// The whole content of a regular file, or nothing when it cannot be read.
std::optional<std::string> read_whole(int dir_fd, const char* name) {
    const int fd = openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::string content;
    char buf[8192];
    while (true) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return content;
}

void add_candidate(int dir_fd, const char* file_name, std::string name, std::vector<EnvFile>& out) {
    const auto content = read_whole(dir_fd, file_name);
    if (!content || !is_valid_utf8(*content)) return;
    out.push_back(EnvFile{std::move(name), parse(*content)});
}

// Candidates of one hidden subdirectory; every problem inside it is skipped silently.
void scan_subdirectory(int parent_fd, const std::string& dir_name, std::vector<EnvFile>& out) {
    const int fd = openat(parent_fd, dir_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    DIR* raw = fdopendir(fd);
    if (raw == nullptr) {
        close(fd);
        return;
    }
    const Directory dir(raw);
    while (true) {
        auto entry = next_entry(dir.get());
        if (!entry || !*entry) return;
        const dirent* e = **entry;
        const std::string_view name = e->d_name;
        if (!is_valid_utf8(name) || !is_hidden(name)) continue;
        const auto kind = kind_of(dir.fd(), e);
        if (kind && *kind == Kind::regular) add_candidate(dir.fd(), e->d_name, dir_name + "/" + std::string(name), out);
    }
}

}  // namespace

support::Result<std::vector<EnvFile>> scan(const std::filesystem::path& env_dir) {
    DIR* raw = opendir(env_dir.c_str());
    if (raw == nullptr) return support::fail(support::errno_error(errno));
    const Directory dir(raw);
    std::vector<EnvFile> files;
    while (true) {
        auto entry = next_entry(dir.get());
        if (!entry) return support::fail(entry.error());
        if (!*entry) break;
        const dirent* e = **entry;
        const std::string name = e->d_name;
        if (!is_valid_utf8(name)) continue;
        const auto kind = kind_of(dir.fd(), e);
        if (!kind) return support::fail(kind.error());
        if (!is_hidden(name)) continue;
        if (*kind == Kind::directory) scan_subdirectory(dir.fd(), name, files);
        if (*kind == Kind::regular) add_candidate(dir.fd(), e->d_name, name, files);
    }
    std::stable_sort(files.begin(), files.end(), [](const EnvFile& a, const EnvFile& b) { return a.name < b.name; });
    return files;
}

}  // namespace cofferlens::envfile
