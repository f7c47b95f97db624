#include "cofferlens/src/restic/credentials.hpp"

#include <gtest/gtest.h>

namespace cofferlens::restic {
namespace {

TEST(MaskCredentials, HidesEveryUserPartOfAUrl) {
    struct Case {
        const char* name;
        const char* text;
        const char* masked;
    };
    const Case cases[] = {
        {"user and password", "rest:https://user:secret@host:8000/repo", "rest:https://user:***@host:8000/repo"},
        {"s3 keys", "s3:https://ak:sk@s3.example.com/bucket", "s3:https://ak:***@s3.example.com/bucket"},
        {"@ in the password", "rest:https://user:p@ss@host/", "rest:https://user:***@host/"},
        {"/ in the password", "rest:https://user:pa/ss@host/repo", "rest:https://user:***@host/repo"},
        {"no path", "rest:https://user:secret@host", "rest:https://user:***@host"},
        {"token only", "rest:https://TOKEN@host/", "rest:https://***@host/"},
        {"empty password", "rest:https://user:@host/", "rest:https://user:***@host/"},
        {"@ in a path hides too much, never too little", "rest:https://host:8000/a:b@c", "rest:https://host:***@c"},
        {"no user part", "rest:https://host:8000/repo", "rest:https://host:8000/repo"},
        {"sftp has no URL user part", "sftp:user@host:/srv/repo", "sftp:user@host:/srv/repo"},
        {"local path", "/srv/restic-repo", "/srv/restic-repo"},
        {"two URLs", "rclone:a://u:p@h/x b://v:q@i", "rclone:a://u:***@h/x b://v:***@i"},
        {"inside an error text", "Fatal: Get \"https://u:pw@h/config\": refused\nretry",
         "Fatal: Get \"https://u:***@h/config\": refused\nretry"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(mask_credentials(c.text), c.masked) << c.name;
}

}  // namespace
}  // namespace cofferlens::restic
