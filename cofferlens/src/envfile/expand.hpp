#pragma once
// The home directory in env values that name local paths, written as a shell user would:
// a leading `~` or `~/`, and `$HOME` or `${HOME}`. restic takes its values literally, so a
// file that says RESTIC_PASSWORD_FILE=~/pw would otherwise point at a directory named "~".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cofferlens/src/envfile/env_file.hpp"

namespace cofferlens::envfile {

// Keys whose value restic reads as a local path: every key ending in `_FILE`
// (RESTIC_PASSWORD_FILE, RESTIC_REPOSITORY_FILE, AWS_SHARED_CREDENTIALS_FILE, …),
// RESTIC_CACHE_DIR, RESTIC_CACERT, RESTIC_TLS_CLIENT_CERT and GOOGLE_APPLICATION_CREDENTIALS.
// RESTIC_REPOSITORY is one only when it names a local repository (see is_local_repository).
bool is_path_key(std::string_view key);

// A repository location without a backend prefix ("/srv/repo", "~/repo") or with "local:".
bool is_local_repository(std::string_view location);

// `~` alone or `~/` at the start, and every `$HOME` or `${HOME}`, replaced by `home`. `~user`
// and `$HOMEDIR` stay as they are.
std::string expand_home(std::string_view value, std::string_view home);

// The vars with the home directory expanded in the values of path keys and of a local
// RESTIC_REPOSITORY (after its "local:"); unchanged when there is no home directory.
Vars with_home_expanded(Vars vars, const std::optional<std::filesystem::path>& home);

}  // namespace cofferlens::envfile
