#pragma once
// The emberwick command tree: the root command and its one subcommand, ssh.

namespace emberwick::cmd {

// Parses the process arguments, runs the chosen command and returns the exit status (0 or 1).
int execute(int argc, const char* const* argv);

}  // namespace emberwick::cmd
