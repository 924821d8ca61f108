// The channel secret's file: only a private file of the secret's digits is
// taken, and nothing in its place makes the reader wait.
#include "network/ZUVChannelSecret.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

TEST(ChannelSecret, OnlyAPrivateFileOfTheSecretsDigitsIsTaken) {
    zuv::test::TempFolder folder;
    const std::string digits = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    const struct {
        const char *name;
        std::string text;
        mode_t mode;
        bool taken;
    } cases[] = {
        {"its digits and a line end", digits + "\n", 0600, true},
        {"its digits alone", digits, 0400, true},
        {"readable by others", digits + "\n", 0644, false},
        {"a digit short", digits.substr(1) + "\n", 0600, false},
        {"a digit too many", digits + "0\n", 0600, false},
        {"not hex", std::string(64, 'g') + "\n", 0600, false},
    };
    for (const auto &c : cases) {
        const std::string path = folder.file(c.name);
        ASSERT_TRUE(zuv::test::writeFile(path, c.text));
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        std::string error;
        const std::optional<ZUVChannelSecret::Secret> secret = ZUVChannelSecret::readSecretFile(path, &error);
        EXPECT_EQ(secret.has_value(), c.taken) << c.name << ": " << error;
        if (secret) {
            EXPECT_EQ((*secret)[1], 0x11) << c.name;
        } else {
            EXPECT_NE(error.find(path), std::string::npos) << c.name;
        }
    }
    // A named pipe nobody writes is refused at once.
    const std::string pipe = folder.file("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(ZUVChannelSecret::readSecretFile(pipe));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
}
