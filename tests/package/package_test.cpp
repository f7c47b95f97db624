// The Debian packages of this build tree, made with cpack as scripts/package makes them: their
// control fields, their exact contents, the unpacked programs, and lintian's verdict.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/version.hpp"
#include "tests/support/process.hpp"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The name does double duty: it is the package's name and also the name of the program and of its
// page and completion files.
struct Package {
    std::string name;
    std::string recommends;
    std::set<std::string> files;  // every regular file, relative to the root
};

// Built on the first call and shared by all tests. The order matters: the control field test takes
// element 0 to be emberwick when it looks for libssh-4. A newly installed file has to be added
// here, because the contents test compares the whole set.
const std::vector<Package>& expected() {
    static const std::vector<Package> packages = [] {
        std::vector<Package> all;
        for (const auto& [name, recommends] : std::vector<std::pair<std::string, std::string>>{
                 {"emberwick", "openssh-client"}, {"cofferlens", "restic"}}) {
            all.push_back(
                {name,
                 recommends,
                 {"usr/bin/" + name, "usr/share/man/man1/" + name + ".1.gz", "usr/share/doc/" + name + "/copyright",
                  "usr/share/doc/" + name + "/changelog.gz", "usr/share/bash-completion/completions/" + name,
                  "usr/share/zsh/vendor-completions/_" + name,
                  "usr/share/fish/vendor_completions.d/" + name + ".fish"}});
        }
        return all;
    }();
    return packages;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// A final newline adds no empty last element, and empty text gives an empty vector, so front() on
// the result needs text that isn't empty.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The package names of a Depends field, alternatives included, without version constraints.
std::set<std::string> depended_packages(const std::string& depends) {
    std::set<std::string> names;
    std::string name;
    bool in_name = true;
    // The added comma closes the last name, which would otherwise never be inserted. In "libc6 (>=
    // 2.38), libssh-4" the blank after libc6 ends that name, the version text is passed over, and
    // the comma stores libc6 and starts the next name.
    for (const char c : depends + ",") {
        if (c == ',' || c == '|') {
            if (!name.empty()) names.insert(name);
            name.clear();
            in_name = true;
        } else if (c == ' ' || c == '(') {
            // A blank before a name has no effect, since the name is still empty; only one after
            // it ends the name.
            if (!name.empty()) in_name = false;
        } else if (in_name) {
            name += c;
        }
    }
    return names;
}

// The Debian package that owns a shared library ldd resolved, whichever side of the /usr merge
// the library's path is on.
std::string owning_package(const std::string& path) {
    std::vector<std::string> candidates = {path};
    // Dropping four characters keeps the second slash: /usr/lib/libx.so becomes /lib/libx.so.
    if (path.starts_with("/usr/")) candidates.push_back(path.substr(4));
    else candidates.push_back("/usr" + path);
    for (const auto& candidate : candidates) {
        // Uses run and looks at the exit code itself, because dpkg fails for a path it doesn't
        // know and the other spelling still has to be tried.
        const auto owner = fixtures::run({"dpkg", "-S", candidate});
        // dpkg answers in the form "libc6:amd64: /lib/...", so the text before the first colon is
        // the package name without its architecture.
        if (owner.exit_code == 0) return owner.out.substr(0, owner.out.find(':'));
    }
    return "";
}

// The packages are built once, before the first test, and all tests read the same files and
// unpacked trees. A test that changed anything under out_ would affect the ones after it.
class Packages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        out_ = std::make_unique<fixtures::TempDir>("packages");
        const std::string config = std::string(std::getenv("PROJECT_BINARY_DIR")) + "/CPackConfig.cmake";
        fixtures::run_ok({CPACK_COMMAND, "-G", "DEB", "--config", config, "-B", out_->path()}, {.timeout = 180s});
    }
    static void TearDownTestSuite() { out_.reset(); }

    // The file name is put together, not searched for, so a package built under another version or
    // architecture makes the dpkg-deb calls on this path fail.
    static std::string deb(const Package& p) {
        const std::string arch = trimmed(fixtures::run_ok({"dpkg", "--print-architecture"}));
        return *out_ / (p.name + "_" + support::project_version + "_" + arch + ".deb");
    }
    static std::string field(const Package& p, const std::string& name) {
        return trimmed(fixtures::run_ok({"dpkg-deb", "--field", deb(p), name}));
    }
    // Unpacked as dpkg-deb -x does it, into a directory of its own.
    static std::string unpacked(const Package& p) {
        const std::string root = *out_ / ("root-" + p.name);
        // The directory's existence marks the unpacking as done, so whichever test asks first does
        // the work and the tests also run singly or in another order.
        if (!std::filesystem::exists(root)) fixtures::run_ok({"dpkg-deb", "-x", deb(p), root});
        return root;
    }

    // Static because SetUpTestSuite runs before any fixture object exists.
    static inline std::unique_ptr<fixtures::TempDir> out_;
};

TEST_F(Packages, ControlFieldsNameVersionRecommendsAndEveryLinkedLibrary) {
    for (const auto& p : expected()) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(field(p, "Package"), p.name);
        EXPECT_EQ(field(p, "Version"), support::project_version);
        EXPECT_EQ(field(p, "Architecture"), trimmed(fixtures::run_ok({"dpkg", "--print-architecture"})));
        EXPECT_EQ(field(p, "Recommends"), p.recommends);
        EXPECT_THAT(field(p, "Maintainer"), HasSubstr("@"));

        // Every shared library the packaged program names (its NEEDED entries) belongs to a
        // package it depends on; ldd says where each one is found.
        const std::string binary = unpacked(p) + "/usr/bin/" + p.name;
        // Only the libraries the program names itself count. ldd also lists the ones those
        // libraries pull in, which are their own packages' concern, so its lines are filtered by
        // this set.
        std::set<std::string> needed;
        for (const auto& line : lines(fixtures::run_ok({"objdump", "-p", binary}))) {
            std::istringstream in(line);
            std::string tag, soname;
            if (in >> tag >> soname && tag == "NEEDED") needed.insert(soname);
        }
        const auto depends = depended_packages(field(p, "Depends"));
        const std::string ldd = fixtures::run_ok({"ldd", binary});
        std::size_t resolved = 0;
        for (const auto& line : lines(ldd)) {
            std::istringstream in(line);
            std::string soname, arrow, path;
            // A line such as "libssh.so.4 => /lib/libssh.so.4 (0x...)" gets through; lines without
            // an arrow, like the one for the kernel's vdso, are skipped.
            if (!(in >> soname >> arrow >> path) || arrow != "=>" || !needed.contains(soname)) continue;
            const std::string owner = owning_package(path);
            ASSERT_NE(owner, "") << "no package owns " << path;
            EXPECT_TRUE(depends.contains(owner)) << owner << " (" << path << ") missing from Depends";
            ++resolved;
        }
        // The loop passes silently over a needed library that has no usable ldd line; comparing
        // the counts makes that a failure.
        EXPECT_EQ(resolved, needed.size()) << ldd;
        // Without a lower bound, an empty NEEDED list would pass with zero equal to zero.
        EXPECT_GE(resolved, 3u);
    }
    EXPECT_TRUE(depended_packages(field(expected()[0], "Depends")).contains("libssh-4"));
}

TEST_F(Packages, HoldExactlyTheirProgramsFilesOwnedByRoot) {
    for (const auto& p : expected()) {
        SCOPED_TRACE(p.name);
        std::set<std::string> files;
        for (const auto& line : lines(fixtures::run_ok({"dpkg-deb", "--contents", deb(p)}))) {
            // drwxr-xr-x root/root 0 2026-12-20 20:23 ./usr/bin/
            std::istringstream in(line);
            std::string mode, owner, size, date, time, path;
            in >> mode >> owner >> size >> date >> time >> path;
            EXPECT_EQ(owner, "root/root") << path;
            // Directories are checked for owner and mode but kept out of the set, which lists
            // files alone.
            if (mode.starts_with('d')) {
                EXPECT_EQ(mode, "drwxr-xr-x") << path;
                continue;
            }
            ASSERT_TRUE(path.starts_with("./")) << line;
            // Cuts the leading "./", so "./usr/bin/emberwick" matches the "usr/bin/emberwick" of
            // the expected set.
            files.insert(path.substr(2));
            EXPECT_EQ(mode, path.starts_with("./usr/bin/") ? "-rwxr-xr-x" : "-rw-r--r--") << path;
        }
        // Set equality catches both a file that is absent and one that was installed without being
        // listed.
        EXPECT_EQ(files, p.files);
    }
}

TEST_F(Packages, UnpackedProgramsPrintThePackageVersionAndCarryItsDocuments) {
    for (const auto& p : expected()) {
        SCOPED_TRACE(p.name);
        const std::string root = unpacked(p);
        const std::string version = field(p, "Version");
        for (const char* flag : {"-V", "--version"}) {
            // Runs the program straight from the unpacked tree, so nothing has to be installed on
            // the host, but the libraries it links to must be there.
            const auto r = fixtures::run({root + "/usr/bin/" + p.name, flag}, {.timeout = 20s});
            EXPECT_EQ(r.exit_code, 0) << flag;
            EXPECT_EQ(r.out, p.name + " " + version + "\n") << flag;
        }

        const std::string changelog =
            fixtures::run_ok({"gzip", "-dc", root + "/usr/share/doc/" + p.name + "/changelog.gz"});
        // A Debian changelog opens with the source package's name and the version in brackets, so
        // the newest entry has to match the control fields.
        EXPECT_THAT(changelog, StartsWith(field(p, "Source") + " (" + version + ") "));

        const std::string page = fixtures::run_ok({"gzip", "-dc", root + "/usr/share/man/man1/" + p.name + ".1.gz"});
        // The quoted program name and version must stand on the page's very first line, so a
        // comment put above the title line would fail here.
        EXPECT_THAT(lines(page).front(), HasSubstr("\"" + p.name + " " + version + "\""));

        EXPECT_THAT(fixtures::read_file(root + "/usr/share/doc/" + p.name + "/copyright"),
                    StartsWith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    }
}

// All packages go to lintian in one run. Warnings are let through; errors fail the test.
TEST_F(Packages, LintianFindsNoErrors) {
    std::vector<std::string> argv = {"lintian", "--fail-on", "error"};
    for (const auto& p : expected()) argv.push_back(deb(p));
    const auto r = fixtures::run(argv, {.timeout = 180s});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // Reports each error tag as a failure of its own, while the exit code above also catches a
    // lintian that could not run.
    for (const auto& line : lines(r.out)) EXPECT_FALSE(line.starts_with("E: ")) << line;
}

}  // namespace
