#pragma once
// One restic env file: the KEY=VALUE settings of one repository.

#include <map>
#include <string>

namespace cofferlens::envfile {

// Variables of an env file; keys are case-sensitive.
using Vars = std::map<std::string, std::string>;

struct EnvFile {
    // Path relative to the env directory (".env", ".b2/.env"); display name and sort key.
    std::string name;
    Vars vars;

    // RESTIC_REPOSITORY, or "(no RESTIC_REPOSITORY)" when the file does not set it.
    std::string repository() const;
};

}  // namespace cofferlens::envfile
