// Section scales: reading and writing their text, and the mapping of positions.
#include "platform/gui/ZUVSectionScale.h"

#include <gtest/gtest.h>

using zuv::gui::SectionScale;

TEST(SectionScale, ReadsEachEntryAsANumber) {
    const struct {
        const char *text;
        std::vector<double> values;
        const char *written;
    } cases[] = {
        {"0,10,100", {0, 10, 100}, "0,10,100"},
        {"0, 10,  100", {0, 10, 100}, "0,10,100"},
        {"0.5,+2,-1.25", {0.5, 2, -1.25}, "0.5,2,-1.25"},
        {"1,abc,3x", {1, 0, 3}, "1,0,3"},
        {"7", {7}, "7"},
        {",", {0, 0}, "0,0"},
    };
    // An entry counts as far as it reads as a number: "3x" gives 3, "abc" gives 0, and a lone
    // comma is two empty entries, each 0. Writing drops spaces and plus signs, so the text need
    // not come back as it was.
    for (const auto &c : cases) {
        const auto scale = SectionScale::fromString(c.text);
        // Must stop the test here, as the lines below dereference the scale; an empty text gives
        // none.
        ASSERT_TRUE(scale) << c.text;
        EXPECT_EQ(scale->values(), c.values) << c.text;
        EXPECT_EQ(scale->toString(), c.written) << c.text;
    }
    EXPECT_FALSE(SectionScale::fromString(""));
}

TEST(SectionScale, MapsPositionsLinearlyBetweenSections) {
    const SectionScale scale({0, 10, 100});
    // The values split 0 to 1 into equal parts, however far apart they are. Position 0.75 is
    // halfway through the second of two parts: 10 + 0.5 * 90 = 55. Positions outside 0 to 1 give
    // the end values.
    const std::pair<double, double> cases[] = {{0, 0}, {0.25, 5}, {0.5, 10}, {0.75, 55}, {1, 100}, {1.5, 100}, {-1, 0}};
    for (const auto &[position, value] : cases) EXPECT_DOUBLE_EQ(scale.valueAt(position), value) << position;
    // Descending values and a single one.
    EXPECT_DOUBLE_EQ(SectionScale({100, 0}).valueAt(0.25), 75);
    for (const double position : {0.0, 0.4, 1.0}) EXPECT_DOUBLE_EQ(SectionScale({7}).valueAt(position), 7);
}

TEST(SectionScale, FindsThePositionOfAValue) {
    const SectionScale scale({0, 10, 100});
    // The way back: 55 is (55 - 10) / 90 = 0.5 into the second part, so (1 + 0.5) / 2 = 0.75.
    const std::pair<double, double> cases[] = {{-5, 0}, {0, 0}, {5, 0.25}, {10, 0.5}, {55, 0.75}, {100, 1}, {200, 1}};
    for (const auto &[value, position] : cases) EXPECT_DOUBLE_EQ(scale.positionOf(value), position) << value;
    // One value: below or at it 0, above 1; nothing is divided.
    EXPECT_DOUBLE_EQ(SectionScale({7}).positionOf(7), 0);
    EXPECT_DOUBLE_EQ(SectionScale({7}).positionOf(8), 1);
    // A repeated value is stepped over, not divided by.
    EXPECT_DOUBLE_EQ(SectionScale({0, 10, 10, 20}).positionOf(15), 5.0 / 6);
}
