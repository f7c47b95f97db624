/*
 * Walks the env directory and its hidden subdirectories and turns hidden regular files into parsed
 * variables. scan reads the entries, kind_of tells their type, and add_candidate stores a file,
 * notes why it was skipped, or drops it without a note. A failed read of the top directory fails
 * the whole scan, while one in a subdirectory ends only that subdirectory. Entries arrive in no
 * particular order, so both lists are sorted at the end.
 */
#include "cofferlens/src/envfile/scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "support/regular_file.hpp"
#include "support/utf8.hpp"

namespace cofferlens::envfile {
namespace {

using support::is_valid_utf8;

// Links are kept apart from `other` because they are dropped without a note, while `other` entries
// are reported as skipped.
enum class Kind { directory, regular, link, other };

// Owns an open directory stream.
class Directory {
public:
    explicit Directory(DIR* dir) : dir_(dir) {}
    // A copy would close the same stream a second time.
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory() {
        if (dir_ != nullptr) closedir(dir_);
    }
    DIR* get() const { return dir_; }
    // The descriptor belongs to the stream and is closed with it, so callers must not close it.
    int fd() const { return dirfd(dir_); }

private:
    DIR* dir_;
};

// The next entry other than "." and "..", nothing at the end, or the error of a failed read.
support::Result<std::optional<dirent*>> next_entry(DIR* dir) {
    while (true) {
        // readdir returns null both at the end and on failure. Only errno tells the two apart, so
        // it is cleared before each call.
        errno = 0;
        // The entry may be overwritten by the next readdir on this stream, so callers finish with
        // it before asking for another.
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
        case DT_LNK: return Kind::link;
        // Some file systems do not report a type here; fstatat below then finds it.
        case DT_UNKNOWN: break;
        default: return Kind::other;
    }
    struct stat st {};
    if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return support::fail(support::errno_error(errno));
    }
    if (S_ISDIR(st.st_mode)) return Kind::directory;
    if (S_ISREG(st.st_mode)) return Kind::regular;
    if (S_ISLNK(st.st_mode)) return Kind::link;
    return Kind::other;
}

bool is_hidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

// Reads one hidden candidate of `kind` found at `path` (shown as `name`) into `out`.
void add_candidate(const std::filesystem::path& path, Kind kind, std::string name, ScanResult& out) {
    if (kind == Kind::link) return;
    if (kind == Kind::other) {
        out.skipped.push_back(path.string() + ": not a regular file");
        return;
    }
    // The reader checks the opened file again, so one swapped for a FIFO meanwhile is refused too.
    auto content = support::read_regular_file(path.string(), max_env_file_bytes);
    if (!content) {
        out.skipped.push_back(content.error().one_line());
        return;
    }
    if (!*content) return;  // gone since the directory was read
    if (!is_valid_utf8(**content)) {
        out.skipped.push_back(path.string() + ": not UTF-8 text");
        return;
    }
    // vars_of expects UTF-8, so this line must stay after the check above.
    out.files.push_back(EnvFile{std::move(name), vars_of(**content)});
}

// Candidates of one hidden subdirectory; an unreadable subdirectory is passed over.
void scan_subdirectory(int parent_fd, const std::filesystem::path& dir_path, const std::string& dir_name,
                       ScanResult& out) {
    // Opening relative to the parent's descriptor stays within the directory being scanned even if
    // its path is renamed meanwhile. O_NOFOLLOW refuses a subdirectory that has been swapped for a
    // symbolic link since its type was read.
    const int fd = openat(parent_fd, dir_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    DIR* raw = fdopendir(fd);
    if (raw == nullptr) {
        // fdopendir takes over the descriptor only when it succeeds, so it is closed here by hand.
        close(fd);
        return;
    }
    const Directory dir(raw);
    while (true) {
        auto entry = next_entry(dir.get());
        // An error ends the loop just as the end does; files already added stay in `out`.
        if (!entry || !*entry) return;
        const dirent* e = **entry;
        const std::string_view name = e->d_name;
        if (!is_valid_utf8(name) || !is_hidden(name)) continue;
        const auto kind = kind_of(dir.fd(), e);
        // Leaving out directories here is what limits the search to one level. An entry whose type
        // cannot be found is passed over too.
        if (kind && *kind != Kind::directory) {
            add_candidate(dir_path / e->d_name, *kind, dir_name + "/" + std::string(name), out);
        }
    }
}

}  // namespace

support::Result<ScanResult> scan(const std::filesystem::path& env_dir) {
    DIR* raw = opendir(env_dir.c_str());
    if (raw == nullptr) return support::fail(support::errno_error(errno));
    const Directory dir(raw);
    ScanResult result;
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
        if (*kind == Kind::directory) scan_subdirectory(dir.fd(), env_dir / name, name, result);
        else add_candidate(env_dir / name, *kind, name, result);
    }
    std::stable_sort(result.files.begin(), result.files.end(),
                     [](const EnvFile& a, const EnvFile& b) { return a.name < b.name; });
    std::sort(result.skipped.begin(), result.skipped.end());
    return result;
}

}  // namespace cofferlens::envfile
