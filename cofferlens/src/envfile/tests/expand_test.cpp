/*
 * Checks home expansion on single values with expand_home, then on whole maps with
 * with_home_expanded, where the choice of keys and repositories matters. The home directory is
 * passed in as a fixed path or as none, so no result depends on the user running the tests.
 */
#include "cofferlens/src/envfile/expand.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cofferlens::envfile {
namespace {

TEST(ExpandHome, ReplacesTheShellFormsOfTheHomeDirectory) {
    struct Case {
        std::string value;
        std::string expanded;
    };
    // Replacement is plain text insertion with no path clean-up, so "/mnt/$HOME/x" is expected to
    // hold a double slash. "$HOME:$HOME" shows that the search goes on after a replacement.
    const Case cases[] = {
        {"~", "/home/ann"},
        {"~/pw", "/home/ann/pw"},
        {"$HOME", "/home/ann"},
        {"$HOME/.config/pw", "/home/ann/.config/pw"},
        {"${HOME}/pw", "/home/ann/pw"},
        {"/mnt/$HOME/x", "/mnt//home/ann/x"},
        {"$HOME:$HOME", "/home/ann:/home/ann"},
        {"$HOME.bak", "/home/ann.bak"},
        // Not the home directory: another user's, another variable, a `~` inside, a bare `$`.
        {"~bob/pw", "~bob/pw"},
        {"$HOMEDIR/pw", "$HOMEDIR/pw"},
        {"$HOME_2", "$HOME_2"},
        {"${HOME", "${HOME"},
        {"/x/~/y", "/x/~/y"},
        {" ~/pw", " ~/pw"},
        {"a$", "a$"},
        {"", ""},
    };
    // The streamed value names the failing row, and EXPECT_EQ lets the rows after it run.
    for (const auto& c : cases) EXPECT_EQ(expand_home(c.value, "/home/ann"), c.expanded) << c.value;
}

TEST(ExpandHome, OnlyPathKeysAndALocalRepositoryAreExpanded) {
    // "_FILE" and "MY_FILE_NAME" mark the edges of the suffix rule: one has nothing before the
    // suffix, the other does not end in it.
    const Vars vars{
        {"RESTIC_PASSWORD_FILE", "~/pw"},
        {"RESTIC_REPOSITORY_FILE", "${HOME}/repo.txt"},
        {"AWS_SHARED_CREDENTIALS_FILE", "~/.aws/credentials"},
        {"RESTIC_CACHE_DIR", "$HOME/.cache/restic"},
        {"RESTIC_CACERT", "~/ca.pem"},
        {"RESTIC_TLS_CLIENT_CERT", "~/client.pem"},
        {"GOOGLE_APPLICATION_CREDENTIALS", "~/gcs.json"},
        // Secrets and commands are restic's own business: never touched.
        {"RESTIC_PASSWORD", "~/not-a-path"},
        {"RESTIC_PASSWORD_COMMAND", "cat ~/pw"},
        {"_FILE", "~/x"},
        {"MY_FILE_NAME", "~/x"},
    };
    const Vars expanded = with_home_expanded(vars, "/home/ann");
    const Vars expected{
        {"RESTIC_PASSWORD_FILE", "/home/ann/pw"},
        {"RESTIC_REPOSITORY_FILE", "/home/ann/repo.txt"},
        {"AWS_SHARED_CREDENTIALS_FILE", "/home/ann/.aws/credentials"},
        {"RESTIC_CACHE_DIR", "/home/ann/.cache/restic"},
        {"RESTIC_CACERT", "/home/ann/ca.pem"},
        {"RESTIC_TLS_CLIENT_CERT", "/home/ann/client.pem"},
        {"GOOGLE_APPLICATION_CREDENTIALS", "/home/ann/gcs.json"},
        {"RESTIC_PASSWORD", "~/not-a-path"},
        {"RESTIC_PASSWORD_COMMAND", "cat ~/pw"},
        {"_FILE", "~/x"},
        {"MY_FILE_NAME", "~/x"},
    };
    // Comparing whole maps also catches a key that was lost, added or changed by mistake.
    EXPECT_EQ(expanded, expected);
    // The first call worked on a copy, so `vars` still holds the unexpanded values here.
    EXPECT_EQ(with_home_expanded(vars, std::nullopt), vars);
}

TEST(ExpandHome, TheRepositoryOnlyWhenItIsLocal) {
    struct Case {
        std::string location;
        std::string expanded;
    };
    // The text before the first colon decides. In "~/a:b" it is "~/a", which no backend name can
    // be, so the location is local; in "sftp:ann@host:$HOME/backup" it is "sftp", so the later
    // `$HOME` stays.
    const Case cases[] = {
        {"~/backup", "/home/ann/backup"},
        {"$HOME/backup", "/home/ann/backup"},
        {"local:~/backup", "local:/home/ann/backup"},
        {"local:${HOME}/backup", "local:/home/ann/backup"},
        {"/srv/$HOME", "/srv//home/ann"},
        {"~/a:b", "/home/ann/a:b"},
        // A remote backend's path is on the other side: the local home means nothing there.
        {"sftp:host:~/backup", "sftp:host:~/backup"},
        {"sftp:ann@host:$HOME/backup", "sftp:ann@host:$HOME/backup"},
        {"rest:https://host/~/x", "rest:https://host/~/x"},
        {"s3:s3.amazonaws.com/bucket", "s3:s3.amazonaws.com/bucket"},
        {"rclone:remote:$HOME", "rclone:remote:$HOME"},
    };
    for (const auto& c : cases) {
        // RESTIC_REPOSITORY is not a path key, so is_local_repository alone decides whether the
        // value changes.
        const Vars expanded = with_home_expanded({{"RESTIC_REPOSITORY", c.location}}, "/home/ann");
        EXPECT_EQ(expanded.at("RESTIC_REPOSITORY"), c.expanded) << c.location;
    }
}

}  // namespace
}  // namespace cofferlens::envfile
