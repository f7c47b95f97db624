#include "cofferlens/src/envfile/env_file.hpp"

namespace cofferlens::envfile {

std::string EnvFile::repository() const {
    const auto it = vars.find("RESTIC_REPOSITORY");
    return it == vars.end() ? "(no RESTIC_REPOSITORY)" : it->second;
}

}  // namespace cofferlens::envfile
