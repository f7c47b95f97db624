#include <gtest/gtest.h>

#include <vector>

#include "cofferlens/src/main/cli.hpp"
#include "support/version.hpp"

namespace cofferlens::main {
namespace {

std::variant<Cli, CliExit> parse(std::vector<const char*> args) {
    args.insert(args.begin(), "cofferlens");
    return parse_cli(static_cast<int>(args.size()), args.data());
}

TEST(Cli, OptionsAreTakenAsTyped) {
    const auto none = std::get<Cli>(parse({}));
    EXPECT_EQ(none.env_dir, std::nullopt);
    EXPECT_FALSE(none.select);
    const auto both = std::get<Cli>(parse({"--select", "--env-dir", "~/x"}));
    EXPECT_EQ(both.env_dir, "~/x");
    EXPECT_TRUE(both.select);
    EXPECT_EQ(std::get<Cli>(parse({"--env-dir=/a b"})).env_dir, "/a b");
}

TEST(Cli, HelpAndVersionSucceedOnStandardOutput) {
    for (const char* flag : {"-h", "--help"}) {
        const auto exit = std::get<CliExit>(parse({flag}));
        EXPECT_EQ(exit.status, 0);
        EXPECT_TRUE(exit.err.empty());
        EXPECT_NE(exit.out.find("TUI browser for restic backup repositories"), std::string::npos);
        EXPECT_NE(exit.out.find("--env-dir DIR"), std::string::npos);
        EXPECT_NE(exit.out.find("Directory containing restic env files (hidden dotfiles, also in hidden subdirs)"),
                  std::string::npos);
        EXPECT_NE(exit.out.find("Show the env file picker even if only one env file exists"), std::string::npos);
    }
    for (const char* flag : {"-V", "--version"}) {
        const auto exit = std::get<CliExit>(parse({flag}));
        EXPECT_EQ(exit.status, 0);
        EXPECT_EQ(exit.out, std::string("cofferlens ") + support::project_version + "\n");
    }
}

TEST(Cli, UsageErrorsExitWithStatus2OnTheErrorStream) {
    const std::vector<std::vector<const char*>> cases = {
        {"positional"}, {"--unknown"}, {"--env-dir"}, {"-s"}, {"--env-dir", "a", "--env-dir", "b"},
    };
    for (const auto& args : cases) {
        const auto result = parse(args);
        ASSERT_TRUE(std::holds_alternative<CliExit>(result)) << args.front();
        const auto& exit = std::get<CliExit>(result);
        EXPECT_EQ(exit.status, 2) << args.front();
        EXPECT_TRUE(exit.out.empty()) << args.front();
        EXPECT_NE(exit.err.find("Usage:"), std::string::npos) << exit.err;
    }
}

}  // namespace
}  // namespace cofferlens::main
