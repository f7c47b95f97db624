/*
 * Hands the command line to the root command, whose result is the exit status.
 */
#include "emberwick/cmd/root.hpp"

int main(int argc, char** argv) { return emberwick::cmd::execute(argc, argv); }
