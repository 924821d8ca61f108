/*
 * Checks the conversions between text and colors, the lenient number and flag readers, and the
 * step between local calendar time and absolute time, against fixed expected values. The tests
 * call the functions directly and share no fixture. The last one sets the process-wide TZ variable
 * and removes it at its end, so tests that run afterwards see no TZ.
 */
#include "platform/base/ZUVColor.h"
#include "platform/base/ZUVDate.h"
#include "platform/base/ZUVStringValues.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

namespace {

TEST(ColorWithString, ReadsHexWithOptionalAlpha) {
    struct Case {
        const char *text;
        bool found;
        float r, g, b, a;
    };
    // The digits count as one number whose bytes are taken from the low end: "#12" is 0x000012, so
    // only blue is set, to 18. "#ff00008" is 0x0ff00008, which splits into 0f, f0, 00 and 08.
    const Case cases[] = {
        {"#ff8000", true, 1, 128 / 255.0f, 0, 1},
        {"#FF800040", true, 1, 128 / 255.0f, 0, 64 / 255.0f},
        {"#0000ff", true, 0, 0, 1, 1},
        {"#ff000080", true, 1, 0, 0, 128 / 255.0f},
        // Eight characters: the rule goes by the text's length, so the last byte is alpha.
        {"#ff00008", true, 15 / 255.0f, 240 / 255.0f, 0, 8 / 255.0f},
        {"#12", true, 0, 0, 18 / 255.0f, 1},
        {"ff8000", false, 0, 0, 0, 0},
        {"#", false, 0, 0, 0, 0},
        {"#xyz", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto color = zuv::colorWithString(c.text);
        ASSERT_EQ(color.has_value(), c.found);
        if (!color) continue;
        EXPECT_FLOAT_EQ(color->red, c.r);
        EXPECT_FLOAT_EQ(color->green, c.g);
        EXPECT_FLOAT_EQ(color->blue, c.b);
        EXPECT_FLOAT_EQ(color->alpha, c.a);
        EXPECT_EQ(color->space, zuv::Color::Space::CalibratedRGB);
        EXPECT_FALSE(color->grey);
    }
    EXPECT_TRUE(zuv::Color::clear().grey);
    EXPECT_EQ(zuv::Color::clear().alpha, 0.0f);
}

TEST(ColorWebRepresentation, SixLowerCaseDigitsWithoutAlpha) {
    // Components are cut, not rounded: 0.5 * 255 is 127.5 and gives 7f, not 80.
    EXPECT_EQ(zuv::webRepresentation(zuv::Color::rgb(1, 0.5f, 0, 1, zuv::Color::Space::DeviceRGB)), "#ff7f00");
    EXPECT_EQ(zuv::webRepresentation(zuv::Color::white(0.5f, 0.2f)), "#7f7f7f");
    // Out of range components are held to 0...1: still six digits.
    EXPECT_EQ(zuv::webRepresentation(zuv::Color::rgb(1.5f, -0.25f, 0.2f, 1)), "#ff0033");
}

TEST(StringValues, LenientNumbersAndFlags) {
    // Reading stops at the first character that does not fit, and text without a number gives 0.
    EXPECT_EQ(zuv::intValue("  -42abc"), -42);
    EXPECT_EQ(zuv::intValue("+7"), 7);
    EXPECT_EQ(zuv::intValue("abc"), 0);
    EXPECT_EQ(zuv::intValue(""), 0);
    // Numbers out of range stop at the type's limit instead of wrapping.
    EXPECT_EQ(zuv::intValue("99999999999"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(zuv::intValue("-99999999999"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(zuv::longLongValue("4294967295"), 4294967295LL);
    EXPECT_EQ(zuv::longLongValue("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(zuv::longLongValue("99999999999999999999"), std::numeric_limits<int64_t>::max());
    EXPECT_DOUBLE_EQ(zuv::doubleValue(" 0.500000"), 0.5);
    EXPECT_DOUBLE_EQ(zuv::doubleValue("-1.25e2x"), -125.0);
    EXPECT_DOUBLE_EQ(zuv::doubleValue(".5"), 0.5);
    EXPECT_DOUBLE_EQ(zuv::doubleValue("nan"), 0.0);
    EXPECT_DOUBLE_EQ(zuv::doubleValue("x1"), 0.0);
    // A sign and leading zeros are passed over before the deciding character: " +007" comes down
    // to 7 and is true, "-0" has nothing left and is false.
    for (const char *yes : {"T", "t", "YES", "y", "1", " +007", "9x"}) EXPECT_TRUE(zuv::boolValue(yes)) << yes;
    for (const char *no : {"F", "NO", "0", "000", "", " ", "-0", "x"}) EXPECT_FALSE(zuv::boolValue(no)) << no;
}

TEST(LocalTime, RoundTripsAcrossADaylightSavingChange) {
    // The zone is fixed so that the expected UTC second does not depend on the machine. Berlin's
    // clocks went forward early that morning, so an offset taken from midnight would be an hour
    // off.
    setenv("TZ", "Europe/Berlin", 1);
    zuv::LocalDateTime noon;
    noon.year = 2023, noon.month = 3, noon.day = 26, noon.hour = 12;
    ZUVAbsoluteTime time = 0;
    ASSERT_TRUE(zuv::absoluteTimeFromLocal(noon, time));
    // 10:00 UTC: summer time was in force that noon.
    EXPECT_DOUBLE_EQ(time + ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970, 1679824800.0);
    // A quarter of a second is exact in binary, so it must come back as 250 ms.
    const zuv::LocalDateTime back = zuv::localDateTime(time + 0.25);
    EXPECT_EQ(back.year, 2023);
    EXPECT_EQ(back.month, 3);
    EXPECT_EQ(back.day, 26);
    EXPECT_EQ(back.hour, 12);
    EXPECT_EQ(back.millisecond, 250);
    EXPECT_EQ(zuv::formatLocalTime(time, "%d.%m.%Y %H:%M:%S"), "26.03.2023 12:00:00");
    unsetenv("TZ");
}

} // namespace
