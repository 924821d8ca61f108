/*
 * Checks that edits to an attributed string keep text and runs in step, and that positions count
 * UTF-16 units.
 */
#include "platform/text/ZUVAttributedString.h"

#include <gtest/gtest.h>

namespace {

using namespace zuv::text;

TEST(AttributedString, EditsKeepTheAttributesOfEachPart) {
    TextAttributes red, blue;
    red.foregroundColor = zuv::Color::rgb(1, 0, 0, 1);
    blue.foregroundColor = zuv::Color::rgb(0, 0, 1, 1);
    AttributedString text = AttributedString::fromUTF8("Hello ", red);
    text.append(AttributedString::fromUTF8("world", blue));
    ASSERT_EQ(text.runs().size(), 2u);
    EXPECT_EQ(text.attributesAt(5), red);
    EXPECT_EQ(text.attributesAt(6), blue);

    // Takes two units from each side of the colour change at 6, so the second run starts at 2 in
    // the part.
    const AttributedString part = text.substring(4, 4);
    EXPECT_EQ(part.utf8String(), "o wo");
    ASSERT_EQ(part.runs().size(), 2u);
    EXPECT_EQ(part.runs()[1].location, 2u);
    // A start at the end gives an empty text, and a length past the end is cut short.
    EXPECT_TRUE(text.substring(11, 3).empty());
    EXPECT_EQ(text.substring(9, 100).utf8String(), "ld");

    text.replace(5, 1, AttributedString::fromUTF8(", dear ", blue));
    EXPECT_EQ(text.utf8String(), "Hello, dear world");
    ASSERT_EQ(text.runs().size(), 2u); // the blue parts join
    EXPECT_EQ(text.runs()[1].location, 5u);

    text.modifyAttributes(0, 2, [](TextAttributes &a) { a.kern = 2; });
    // Units 0 to 1 have kern, 2 to 4 are plain red, and the blue run follows.
    ASSERT_EQ(text.runs().size(), 3u);
    EXPECT_EQ(text.attributesAt(1).kern, 2.0);
    EXPECT_FALSE(text.attributesAt(2).kern);
}

TEST(AttributedString, CountsUTF16Units) {
    // The literal is split because b is a hex digit and would otherwise extend the \x80 escape.
    const AttributedString text = AttributedString::fromUTF8("a\xF0\x9F\x98\x80"
                                                             "b"); // a, U+1F600, b
    EXPECT_EQ(text.length(), 4u);
    EXPECT_EQ(text.substring(1, 2).utf8String(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(utf16("\xC3\xA9"), u"\u00E9");
    EXPECT_EQ(utf8(u"\uFFFD"), utf8(utf16("\xFF"))); // ill-formed input becomes U+FFFD
}

} // namespace
