/*
 * Lists the restic programs to test with, decides whether one can run, and wraps one in a script
 * that limits its download rate.
 */
#include "tests/support/restic_binaries.hpp"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/process.hpp"

namespace fixtures {

std::vector<ResticBinary> restic_binaries() {
    const std::string trixie = std::string(TRIXIE_RESTIC_DIR) + "/usr/bin";
    return {{"system", "restic", ""}, {"trixie", trixie + "/restic", trixie}};
}

std::optional<std::string> unavailable(const ResticBinary& binary) {
    // An empty bin_dir marks the system's restic, which counts as available without a check.
    if (binary.bin_dir.empty() || ::access(binary.program.c_str(), X_OK) == 0) return std::nullopt;
    const std::string note = std::string(TRIXIE_RESTIC_DIR) + "/unreachable";
    if (std::filesystem::exists(note)) return "restic of Debian trixie not fetched: " + read_file(note);
    throw std::runtime_error(binary.program + " is missing: run scripts/install-deps");
}

RateLimitedRestic::RateLimitedRestic(const ResticBinary& binary, int kib_per_second) : dir_("slow-restic") {
    // The system's restic is found before this directory goes on PATH.
    const std::string program = binary.bin_dir.empty() ? "/usr/bin/restic" : binary.program;
    const std::string script = dir_ / "restic";
    write_file(script,
               "#!/bin/sh\nexec '" + program + "' --limit-download " + std::to_string(kib_per_second) + " \"$@\"\n");
    // write_file does not set the execute bit, which PATH lookup needs.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

}  // namespace fixtures
