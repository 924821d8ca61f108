/*
 * Checks that a project format's rate, aspect and interlace codes and its picture size are worked
 * out from the text of its name. A table pairs names with the expected results, including some
 * whose rate is not recognised. A second test runs the same two parsers over the names the class
 * itself lists, so a name added there must be one they understand.
 */
#include "model/ZUVProjectFormat.h"

#include <gtest/gtest.h>

namespace {

struct Expected {
    const char *name;
    uint32_t rate, aspect, interlace, width, height; // width 0: no size
};

TEST(ProjectFormat, CodesAndSizesFollowTheRulesOnTheName) {
    const Expected cases[] = {
        {"HD 1080i29.97", 3, 2, 0, 1920, 1080}, {"SD PAL DV", 2, 1, 1, 720, 576},
        {"SD NTSC 23.98", 0, 1, 1, 720, 486},   {"SD NTSC Widescreen", 3, 2, 1, 720, 486},
        {"SD PAL Widescreen", 2, 2, 0, 720, 576}, {"HD 720p59.94", 6, 2, 2, 1280, 720},
        {"4K p60", 7, 2, 2, 4096, 2160},        {"UHD p23.98", 0, 2, 2, 3840, 2160},
        {"HD 1080i50", 8, 2, 0, 0, 0},          {"hd 1080i25", 8, 2, 0, 0, 0},
        {"HD 1080p48", 8, 2, 2, 0, 0},          {"SD Other", 8, 1, 0, 0, 0},
        {"UHD p48", 8, 2, 2, 3840, 2160},
    };
    for (const Expected &e : cases) {
        SCOPED_TRACE(e.name);
        // No row expects a code of 99 or a size of 7, so an output the parser failed to write
        // shows up.
        uint32_t rate = 99, aspect = 99, interlace = 99, width = 7, height = 7;
        ZUVProjectFormat::getFrameRate(&rate, &aspect, &interlace, e.name);
        EXPECT_EQ(rate, e.rate);
        EXPECT_EQ(aspect, e.aspect);
        EXPECT_EQ(interlace, e.interlace);
        const bool sized = ZUVProjectFormat::getWidth(&width, &height, e.name);
        EXPECT_EQ(sized, e.width != 0);
        // When getWidth returns false it must leave both outputs alone: for "HD 1080p48" they stay
        // 7.
        EXPECT_EQ(width, e.width ? e.width : 7u);
        EXPECT_EQ(height, e.height ? e.height : 7u);
    }
}

TEST(ProjectFormat, EveryListedNameIsRecognisedAndSized) {
    const std::vector<std::string> names = ZUVProjectFormat::formats();
    ASSERT_EQ(names.size(), 38u);
    EXPECT_EQ(names.front(), "SD PAL");
    EXPECT_EQ(names[11], "HD 1080i25");
    EXPECT_EQ(names[36], "4K p60");
    EXPECT_EQ(names.back(), "4K p59.94");
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        // The table expects rate 8 for unrecognised rates such as "HD 1080p48", so starting at 8
        // and demanding less proves that a real rate was written.
        uint32_t rate = 8, width = 0, height = 0;
        ZUVProjectFormat::getFrameRate(&rate, nullptr, nullptr, name);
        EXPECT_LT(rate, 8u);
        EXPECT_TRUE(ZUVProjectFormat::getWidth(&width, &height, name));
        EXPECT_GT(width * height, 0u);
    }
}

} // namespace
