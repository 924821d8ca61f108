/*
 * Compares sha1Digest with known SHA-1 values, then checks that a two-byte UTF-8 character gives
 * one 40-digit result however the string is built.
 */
#include "network/ZUVStringDigest.h"

#include <gtest/gtest.h>

TEST(StringDigest, Sha1OfTheUTF8BytesInLowerCaseHex) {
    // The 56-byte text leaves no room for SHA-1's padding in its 64-byte block, so a second block
    // is hashed.
    struct Case {
        const char *text, *digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"password", "5bc321d213e91c51bdc9f308e3206873acf1293f"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    };
    for (const Case &c : cases) EXPECT_EQ(sha1Digest(c.text), c.digest) << c.text;
    // Non-ASCII text is digested as UTF-8 ("é" is c3 a9).
    EXPECT_EQ(sha1Digest("\xc3\xa9"), sha1Digest(std::string("\xc3\xa9", 2)));
    EXPECT_EQ(sha1Digest("\xc3\xa9").size(), 40u);
}
