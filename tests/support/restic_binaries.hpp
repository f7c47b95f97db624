#pragma once
// The restic programs the real-restic tests run against: the system's (Debian 12: 0.14) and
// the one of Debian's next release that scripts/install-deps unpacks under build/ (0.18).

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/process.hpp"

namespace fixtures {

struct ResticBinary {
    std::string name;     // for test names: "system", "trixie"
    std::string program;  // what to run: "restic" from PATH, or an absolute path
    std::string bin_dir;  // the directory to put first on PATH so `restic` is this one; "" for the system's
};

std::vector<ResticBinary> restic_binaries();

// Nothing when the binary can run; else why its tests are skipped: the note scripts/install-deps
// left when Debian's archive could not be reached. A binary that is neither there nor excused
// by that note is a set-up fault: that throws.
std::optional<std::string> unavailable(const ResticBinary& binary);

// A directory holding a `restic` that runs `binary` with --limit-download: the real restic,
// made slow enough that a restore can be watched while it runs. Put bin_dir() first on PATH.
class RateLimitedRestic {
public:
    RateLimitedRestic(const ResticBinary& binary, int kib_per_second);
    const std::string& bin_dir() const { return dir_.path(); }

private:
    TempDir dir_;
};

// How GoogleTest prints a parameter: its name.
inline void PrintTo(const ResticBinary& binary, std::ostream* out) { *out << binary.name; }

// For INSTANTIATE_TEST_SUITE_P: the binary's name.
struct ResticBinaryName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return info.param.name;
    }
};

}  // namespace fixtures
