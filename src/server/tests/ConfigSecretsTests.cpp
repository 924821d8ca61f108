// Settings leaving the channel server carry "***" for every password.
#include "server/ZUVConfigSecrets.h"

#include <gtest/gtest.h>

// Runs small configuration texts through the masking function and checks that passwords disappear
// at whatever depth they sit, while other text stays.
TEST(ConfigSecrets, EveryPasswordElementIsMaskedAndOtherTextKept) {
    const auto masked = ZUVConfigTextWithoutSecrets(
        "<config><users><user><name>a</name><password>digest1</password></user></users>"
        "<outputs><output><password>stream</password><deep><password>x</password></deep></output></outputs>"
        "<passwordRequired>1</passwordRequired></config>");
    ASSERT_TRUE(masked);
    EXPECT_EQ(masked->find("digest1"), std::string::npos);
    EXPECT_EQ(masked->find("stream"), std::string::npos);
    // Searched with the brackets around it, because a single letter could also turn up elsewhere
    // in the text.
    EXPECT_EQ(masked->find(">x<"), std::string::npos);
    EXPECT_NE(masked->find("<name>a</name>"), std::string::npos) << *masked;
    EXPECT_NE(masked->find("<passwordRequired>1</passwordRequired>"), std::string::npos) << *masked;
    // A password that is itself the root element is masked too.
    EXPECT_EQ(ZUVConfigTextWithoutSecrets("<password>alone</password>")->find("alone"), std::string::npos);
    // Text that ends in mid-element gives no result at all, so nothing unmasked is handed back.
    EXPECT_FALSE(ZUVConfigTextWithoutSecrets("<config><password>cut"));
}
