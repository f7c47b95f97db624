/*
 * Decides which repository location applies and puts into words where it came from, or why there
 * is none. repository_source settles on one map, the env file's or the inherited one, and never
 * mixes the two. hides_inherited applies the same precedence to a single variable.
 */
#include "cofferlens/src/envfile/repository.hpp"

#include <cstdlib>

#include "support/regular_file.hpp"
#include "support/utf8.hpp"

namespace cofferlens::envfile {
namespace {

constexpr std::string_view repository_key = "RESTIC_REPOSITORY";
constexpr std::string_view repository_file_key = "RESTIC_REPOSITORY_FILE";

// Null means the key is absent; a key set to nothing gives a pointer to an empty string, and the
// callers tell the two apart. The pointer refers into `vars`.
const std::string* find(const Vars& vars, std::string_view key) {
    const auto it = vars.find(std::string(key));
    return it == vars.end() ? nullptr : &it->second;
}

RepositorySource from_file(const std::string& path, std::string origin) {
    // Two layers to check: the outer result carries a read error, the inner optional is empty when
    // the file does not exist.
    auto content = support::read_regular_file(path, max_repository_file_bytes);
    if (!content) return {std::nullopt, "RESTIC_REPOSITORY_FILE " + content.error().one_line()};
    if (!*content) return {std::nullopt, "RESTIC_REPOSITORY_FILE " + path + " does not exist"};
    const std::string text = support::utf8_lossy(**content);
    const auto location = support::trim_white_space(text);
    if (location.empty()) return {std::nullopt, "RESTIC_REPOSITORY_FILE " + path + " is empty"};
    return {std::string(location), std::move(origin)};
}

}  // namespace

bool hides_inherited(const Vars& file_vars, std::string_view key) {
    if (key == repository_key) return find(file_vars, repository_file_key) != nullptr;
    if (key == repository_file_key) return find(file_vars, repository_key) != nullptr;
    return false;
}

RepositorySource repository_source(const Vars& file_vars, const Vars& inherited) {
    // Presence alone counts: an empty RESTIC_REPOSITORY in the env file still shuts out an
    // inherited "/srv/env", and the result is an error, not a fallback.
    const bool from_env_file = find(file_vars, repository_key) || find(file_vars, repository_file_key);
    const Vars& vars = from_env_file ? file_vars : inherited;
    const std::string* location = find(vars, repository_key);
    const std::string* file = find(vars, repository_file_key);
    if (location && file) {
        return {std::nullopt, std::string(from_env_file ? "the env file" : "the environment") +
                                  " sets both RESTIC_REPOSITORY and RESTIC_REPOSITORY_FILE, which restic refuses"};
    }
    if (location && location->empty()) return {std::nullopt, "RESTIC_REPOSITORY is empty"};
    const std::string inherited_note = from_env_file ? "" : " from the environment";
    if (location) return {*location, from_env_file ? "" : "RESTIC_REPOSITORY" + inherited_note};
    if (file) return from_file(*file, "RESTIC_REPOSITORY_FILE " + *file + inherited_note);
    return {std::nullopt, "(no RESTIC_REPOSITORY or RESTIC_REPOSITORY_FILE)"};
}

Vars inherited_repository_vars() {
    Vars vars;
    for (const std::string_view key : {repository_key, repository_file_key}) {
        // The copy supplies the terminating null that getenv needs and a string_view does not
        // promise. A variable set to nothing is kept as an empty value.
        if (const char* value = std::getenv(std::string(key).c_str())) vars.emplace(key, value);
    }
    return vars;
}

}  // namespace cofferlens::envfile
