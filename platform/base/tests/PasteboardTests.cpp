/*
 * Checks that declaring types empties a pasteboard, gives it a new owner and raises its change
 * count by one, and that the general pasteboard is a single object.
 */
#include "platform/base/ZUVPasteboard.h"

#include <gtest/gtest.h>

using zuv::Pasteboard;

TEST(Pasteboard, DeclaringTypesStartsNewContentsForTheOwner)
{
    Pasteboard pasteboard;
    int first = 0, second = 0;
    const int64_t count = pasteboard.declareTypes({"A", "B"}, &first);
    EXPECT_TRUE(pasteboard.setData({1, 2}, "A"));
    EXPECT_FALSE(pasteboard.setData({3}, "C")); // not declared
    EXPECT_EQ(pasteboard.dataForType("A"), (Pasteboard::Data{1, 2}));
    // B is declared but has had no data set, so it reads as empty just like the undeclared C.
    EXPECT_FALSE(pasteboard.dataForType("B"));
    EXPECT_FALSE(pasteboard.dataForType("C"));
    EXPECT_EQ(pasteboard.owner(), &first);

    EXPECT_EQ(pasteboard.declareTypes({"B"}, &second), count + 1);
    EXPECT_EQ(pasteboard.changeCount(), count + 1);
    EXPECT_FALSE(pasteboard.dataForType("A")); // the former contents are gone
    EXPECT_FALSE(pasteboard.setData({4}, "A"));
    EXPECT_EQ(pasteboard.types(), std::vector<std::string>{"B"});
    EXPECT_EQ(pasteboard.owner(), &second);
}

TEST(Pasteboard, TheGeneralPasteboardIsOne)
{
    EXPECT_EQ(&Pasteboard::general(), &Pasteboard::general());
}
