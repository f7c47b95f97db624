// The shell completions as cmake --install puts them, run by the real shells: bash through its
// completion function (and once interactively in tmux), fish through `complete -C`, zsh
// interactively in tmux. The flags they offer are checked against the programs' own --help.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.hpp"
#include "tests/support/tmux_screen.hpp"

namespace {

using namespace std::chrono_literals;
using Words = std::set<std::string>;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string program_path(const std::string& program) {
    return std::string(std::getenv("PROJECT_BINARY_DIR")) + "/bin/" + program;
}

// The option names listed under "Options:" in a --help text.
Words help_options(const std::vector<std::string>& args) {
    Words options;
    bool in_options = false;
    for (const auto& line : lines(fixtures::run_ok(args))) {
        if (line == "Options:") in_options = true;
        else if (line.empty()) in_options = false;
        else if (in_options && line.starts_with("  -")) {
            std::istringstream names(line.substr(2, line.find(' ', 2) - 2));
            for (std::string name; std::getline(names, name, ',');) options.insert(name);
        }
    }
    return options;
}

// An installed tree and a home with SSH client files: known_hosts lines of every kind (plain,
// several names, [host]:port, hashed, markers, wildcards) and config aliases in both spellings.
class Completion : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix_ = std::make_unique<fixtures::TempDir>("completion-prefix");
        fixtures::run_ok({"cmake", "--install", std::getenv("PROJECT_BINARY_DIR"), "--prefix", prefix_->path()},
                         {.timeout = 120s});
    }
    static void TearDownTestSuite() { prefix_.reset(); }

    void SetUp() override {
        std::filesystem::create_directories(home / ".ssh");
        fixtures::write_file(home / ".ssh/known_hosts",
                             "# a comment\n"
                             "web1.example.com,192.0.2.10 ssh-ed25519 AAAAC3Nz\n"
                             "[db.example.com]:2222 ssh-ed25519 AAAAC3Nz\n"
                             "|1|F1E1KeoE/eEWhi10WpGv4OdiO6Y=|3988QV0VE8wmZL7suNrYQLITLCg= ssh-ed25519 AAAAC3Nz\n"
                             "@revoked bad.example.com ssh-ed25519 AAAAC3Nz\n"
                             "@cert-authority *.example.com ssh-ed25519 AAAAC3Nz\n"
                             "*.wild.example.com ssh-rsa AAAAB3Nz\n");
        fixtures::write_file(home / ".ssh/config",
                             "Host web2 web3\n"
                             "    HostName 10.0.0.2\n"
                             "host=edge\n"
                             "Host * !bastion\n"
                             "Host *.internal\n");
        std::filesystem::create_directories(home / "keys");
        fixtures::write_file(home / "keys/id_one", "");
        fixtures::write_file(home / "keys/id_two", "");
        std::filesystem::create_directories(home / "envs/.nas");
        fixtures::write_file(home / "envelope.txt", "");
    }

    static std::string installed(const std::string& relative) { return *prefix_ / relative; }

    // Runs the completion function that the installed bash file registers for words[0], the
    // cursor at the end of the last word, and returns its candidates.
    Words bash(const std::vector<std::string>& words) const {
        static const std::string driver = R"(source "$1"; shift
COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
spec=$(complete -p "$1") || exit 1
function=${spec#*-F }; function=${function%% *}
"$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}")";
        std::vector<std::string> argv = {"bash",
                                         "--norc",
                                         "--noprofile",
                                         "-c",
                                         driver,
                                         "bash",
                                         installed("share/bash-completion/completions/" + words.front())};
        argv.insert(argv.end(), words.begin(), words.end());
        const auto r = fixtures::run(argv, {.env = {{"HOME", home.path()}}, .cwd = home.path()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Words out;
        for (const auto& line : lines(r.out))
            if (!line.empty()) out.insert(line);
        return out;
    }

    // fish's own answer for a command line, candidates without their descriptions.
    Words fish(const std::string& program, const std::string& line) const {
        const std::string file = installed("share/fish/vendor_completions.d/" + program + ".fish");
        const auto r = fixtures::run({"fish", "--no-config", "-c", "source $argv[1]; complete -C $argv[2]", file, line},
                                     {.env = {{"HOME", home.path()}}, .cwd = home.path()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Words out;
        for (const auto& l : lines(r.out)) out.insert(l.substr(0, l.find('\t')));
        return out;
    }

    fixtures::TempDir home{"completion-home"};
    static inline std::unique_ptr<fixtures::TempDir> prefix_;
};

TEST_F(Completion, BashAnswers) {
    // The words as bash hands them over: it breaks them at "@" and "=" too. A reply replaces the
    // last word, or "@" and what follows it (readline keeps "@" with the word after it).
    struct Case {
        std::vector<std::string> words;
        Words expected;
    };
    const std::vector<Case> cases = {
        {{"emberwick", ""}, {"ssh"}},
        {{"emberwick", "--v"}, {"--version"}},
        // Hashed names, marker lines and patterns are left out; [host]:port gives the host.
        {{"emberwick", "ssh", "root", "@"},
         {"@192.0.2.10", "@db.example.com", "@web1.example.com", "@edge", "@web2", "@web3"}},
        {{"emberwick", "ssh", "-p", "2222", "admin", "@", "w"}, {"@web1.example.com", "@web2", "@web3"}},
        {{"emberwick", "ssh", ""}, {"edge", "web2", "web3"}},
        {{"emberwick", "ssh", "-i", "keys/"}, {"keys/id_one", "keys/id_two"}},
        {{"emberwick", "ssh", "--key", "=", "keys/id_o"}, {"keys/id_one"}},
        {{"emberwick", "ssh", "-l", ""}, {}},
        {{"emberwick", "ssh", "-p", ""}, {}},
        // Directories only; a hidden-name prefix gives hidden directories but never . or ..
        {{"cofferlens", "--env-dir", "en"}, {"envs"}},
        {{"cofferlens", "--env-dir", "=", "envs/."}, {"envs/.nas"}},
        {{"cofferlens", "--s"}, {"--select"}},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& w : c.words) line += w + " ";
        EXPECT_EQ(bash(c.words), c.expected) << line;
    }
}

TEST_F(Completion, BashAndFishOfferExactlyTheFlagsOfTheHelp) {
    const std::string emberwick = program_path("emberwick");
    const std::string cofferlens = program_path("cofferlens");
    const Words root = help_options({emberwick, "--help"});
    const Words ssh = help_options({emberwick, "ssh", "--help"});
    const Words coffer = help_options({cofferlens, "--help"});
    ASSERT_TRUE(root.contains("--version") && ssh.contains("--port") && coffer.contains("--env-dir"));

    // A flag added to or removed from a program needs the same change in completions/.
    const std::string hint = "completions/ out of step with --help";
    EXPECT_EQ(bash({"emberwick", "-"}), root) << hint;
    EXPECT_EQ(bash({"emberwick", "ssh", "-"}), ssh) << hint;
    EXPECT_EQ(bash({"cofferlens", "-"}), coffer) << hint;
    EXPECT_EQ(fish("emberwick", "emberwick -"), root) << hint;
    EXPECT_EQ(fish("emberwick", "emberwick ssh -"), ssh) << hint;
    EXPECT_EQ(fish("cofferlens", "cofferlens -"), coffer) << hint;
}

TEST_F(Completion, FishAnswers) {
    EXPECT_EQ(fish("emberwick", "emberwick "), Words{"ssh"});
    EXPECT_EQ(fish("emberwick", "emberwick ssh root@"),
              (Words{"root@192.0.2.10", "root@db.example.com", "root@web1.example.com", "root@edge", "root@web2",
                     "root@web3"}));
    EXPECT_EQ(fish("emberwick", "emberwick ssh -p 22 w"), (Words{"web2", "web3"}));
    EXPECT_EQ(fish("emberwick", "emberwick ssh -i keys/"), (Words{"keys/id_one", "keys/id_two"}));
    EXPECT_EQ(fish("cofferlens", "cofferlens --env-dir e"), Words{"envs/"});
    EXPECT_EQ(fish("cofferlens", "cofferlens --env-dir=e"), Words{"--env-dir=envs/"});
}

// Tab in an interactive shell: the shell's own word splitting ("=" is a word break in bash),
// and the completed text as it lands on the command line.
TEST_F(Completion, TabInInteractiveBashAndZsh) {
    struct Shell {
        std::string name;
        std::string command;
        std::string setup;
    };
    const std::vector<Shell> shells = {
        {"bash", "bash --norc --noprofile -i",
         "PS1='$ '; for f in " + installed("share/bash-completion/completions") + "/*; do source $f; done"},
        {"zsh", "zsh -f -i",
         "PS1='$ '; fpath=(" + installed("share/zsh/vendor-completions") +
             " $fpath); autoload -U compinit; "
             "compinit -u -D"},
    };
    for (const auto& shell : shells) {
        SCOPED_TRACE(shell.name);
        fixtures::TmuxScreen screen("cd " + home.path() + " && exec " + shell.command, 100, 20,
                                    {{"HOME", home.path()}, {"ZDOTDIR", home.path()}});
        screen.send_keys({"-l", shell.setup});
        screen.send_keys({"Enter"});
        // The capture keeps no trailing blanks: an empty prompt line is a bare "$".
        ASSERT_TRUE(screen.wait_for(R"((^|\n)\$(\n|$))")) << screen.capture();
        for (const auto& [typed, completed] : std::vector<std::pair<std::string, std::string>>{
                 {"emberwick ssh root@db", "emberwick ssh root@db.example.com"},
                 {"emberwick ssh --key=keys/id_t", "emberwick ssh --key=keys/id_two"},
                 {"emberwick ssh -i keys/id_o", "emberwick ssh -i keys/id_one"},
                 {"cofferlens --env-dir=en", "cofferlens --env-dir=envs/"},
             }) {
            screen.send_keys({"-l", typed});
            screen.send_keys({"Tab"});
            const auto done = screen.wait_for(
                "(^|\n)\\$ " + std::regex_replace(completed, std::regex(R"([.^$|()\[\]*+?{}\\])"), R"(\$&)") +
                "(\n|$)");
            EXPECT_TRUE(done) << typed << "\n" << screen.capture();
            screen.send_keys({"C-u"});
        }
    }
}

}  // namespace
