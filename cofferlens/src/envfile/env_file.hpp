#pragma once
// One restic env file: the KEY=VALUE settings of one repository.

#include <map>
#include <string>
#include <string_view>

namespace cofferlens::envfile {

// Variables of an env file; keys are case-sensitive.
using Vars = std::map<std::string, std::string>;

struct EnvFile {
    // Path relative to the env directory (".env", ".b2/.env"); display name and sort key.
    std::string name;
    Vars vars;
};

// The pairs of an env file's text (already known to be UTF-8) as restic gets them: the home
// directory expanded in the values that name local paths (with_home_expanded).
Vars vars_of(std::string_view content);

}  // namespace cofferlens::envfile
