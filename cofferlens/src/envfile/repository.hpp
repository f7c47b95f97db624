#pragma once
// Which repository restic will open for an env file: restic takes RESTIC_REPOSITORY or the
// content of RESTIC_REPOSITORY_FILE (it refuses both), from the environment it is given, which
// is this program's own plus the env file's pairs.

#include <optional>
#include <string>
#include <string_view>

#include "cofferlens/src/envfile/env_file.hpp"

namespace cofferlens::envfile {

// Whether the inherited variable `key` is kept from restic for this env file: a file that names
// its repository one way hides the other way from the environment, which restic would refuse
// together with it.
bool hides_inherited(const Vars& file_vars, std::string_view key);

struct RepositorySource {
    // The location restic will open (credentials not yet masked); nothing when it will find none.
    std::optional<std::string> location;
    // Where the location comes from ("RESTIC_REPOSITORY_FILE /path", "RESTIC_REPOSITORY from the
    // environment"), or why there is none; empty when the env file's RESTIC_REPOSITORY gives it.
    std::string origin;
};

// Longest RESTIC_REPOSITORY_FILE read.
inline constexpr std::size_t max_repository_file_bytes = 64 * 1024;

// The repository of `file_vars` with `inherited` as the environment (only the two repository
// keys are looked at). A RESTIC_REPOSITORY_FILE is read as restic reads it: the whole file,
// white space trimmed.
RepositorySource repository_source(const Vars& file_vars, const Vars& inherited);

// RESTIC_REPOSITORY and RESTIC_REPOSITORY_FILE of this program's environment, where set.
Vars inherited_repository_vars();

}  // namespace cofferlens::envfile
