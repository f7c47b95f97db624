// cmake --install of this build: both programs in bin/, both manual pages (gzipped) in
// share/man/man1/, and the pages are well-formed roff that renders their sections.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/version.hpp"
#include "tests/support/process.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool executable(const fs::path& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
}

TEST(Install, PutsTheProgramsAndTheirManualPagesInPlace) {
    const fixtures::TempDir prefix("install");
    fixtures::run_ok({"cmake", "--install", std::getenv("PROJECT_BINARY_DIR"), "--prefix", prefix.path()},
                     {.timeout = 120s});

    for (const std::string program : {"emberwick", "cofferlens"}) {
        SCOPED_TRACE(program);
        EXPECT_TRUE(executable(prefix / ("bin/" + program)));
        const std::string compressed = prefix / ("share/man/man1/" + program + ".1.gz");
        ASSERT_TRUE(fs::is_regular_file(compressed));
        const std::string page = prefix / (program + ".1");
        fixtures::write_file(page, fixtures::run_ok({"gzip", "-dc", compressed}));

        // -ww: every warning; -z: parse only. A roff mistake shows on the error stream.
        const auto lint = fixtures::run({"groff", "-man", "-Tutf8", "-ww", "-z", page});
        EXPECT_EQ(lint.exit_code, 0) << lint.err;
        EXPECT_EQ(lint.err, "");

        const std::string text = fixtures::run_ok({"groff", "-man", "-Tutf8", "-P-cbou", page});
        for (const char* section :
             {"NAME", "SYNOPSIS", "OPTIONS", "KEYS", "FILES", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES"}) {
            EXPECT_NE(text.find(std::string("\n") + section + "\n"), std::string::npos) << section;
        }
        EXPECT_NE(text.find(program + " - "), std::string::npos) << "NAME line";
        // The title line's source field carries the project version (the page footer).
        EXPECT_NE(text.find(program + " " + support::project_version), std::string::npos);
    }
}

}  // namespace
