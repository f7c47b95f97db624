#pragma once
// A synthetic `restic ls --json` stream in restic's shape and order: the snapshot line, then
// every directory before its contents, names sorted.

#include <cstddef>
#include <string>
#include <vector>

#include "cofferlens/src/restic/records.hpp"

namespace cofferlens::bench {

// `lines` lines in total (the snapshot line included) over a tree of `fan_out`-way
// directories four levels deep with `files_per_dir` files in each leaf directory.
std::string ls_stream(std::size_t lines, std::size_t fan_out = 10, std::size_t files_per_dir = 99);

// Every line of `stream` decoded with LsLineParser; exits the tool on a line that fails.
std::vector<restic::LsLine> decode_stream(const std::string& stream);

}  // namespace cofferlens::bench
