/*
 * Turns an env file's text into variables: parsed first, then expanded with the home directory
 * found at that moment.
 */
#include "cofferlens/src/envfile/env_file.hpp"

#include "cofferlens/src/envfile/expand.hpp"
#include "cofferlens/src/envfile/home.hpp"
#include "cofferlens/src/envfile/parse.hpp"

namespace cofferlens::envfile {

Vars vars_of(std::string_view content) { return with_home_expanded(parse(content), home_directory()); }

}  // namespace cofferlens::envfile
