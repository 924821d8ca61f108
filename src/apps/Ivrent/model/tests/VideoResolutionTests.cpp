#include "apps/Ivrent/model/VideoResolution.h"
#include "apps/Ivrent/model/VideoResolutionModeMigration.h"

#include <gtest/gtest.h>

namespace {

struct Mode {
    const char *name;
    int rate, width, height, compositionWidth, compositionHeight;
    float aspect;
};

TEST(VideoResolution, ModesGiveTheirRatesAndSizes) {
    const Mode modes[] = {
        {"SD PAL", 2, 720, 576, 768, 576, 1.064f},
        {"SD PAL Widescreen", 2, 720, 576, 1024, 576, 1.4587f},
        {"SD NTSC 23.98", 0, 720, 480, 620, 480, 0.9117f},
        {"SD NTSC", 3, 720, 480, 620, 480, 0.9117f},
        {"SD NTSC Widescreen", 3, 720, 480, 854, 480, 1.2121f},
        {"HD 720p59.94", 6, 1280, 720, 1280, 720, 1.0f},
        {"HD 720p60", 7, 1280, 720, 1280, 720, 1.0f},
        {"HD 720p24", 1, 1280, 720, 1280, 720, 1.0f},
        {"HD 1080i25", 2, 1920, 1080, 1920, 1080, 1.0f},
        {"HD 1080p25", 2, 1920, 1080, 1920, 1080, 1.0f},
        {"HD 1080i30", 4, 1920, 1080, 1920, 1080, 1.0f},
        {"HD 1080p50", 5, 1920, 1080, 1920, 1080, 1.0f},
        {"UHD p29.97", 3, 3840, 2160, 3840, 2160, 1.0f},
        {"4K p24", 1, 4096, 2160, 4096, 2160, 1.0f},
        {"4K p23.98", 0, 4096, 2160, 4096, 2160, 1.0f},
        // A known prefix with a rate no rule names: the prefix's sizes, no rate.
        {"HD 720p25", 8, 1280, 720, 1280, 720, 1.0f},
        {"sd pal", 8, 0, 0, 0, 0, 0.0f},
        {"", 8, 0, 0, 0, 0, 0.0f},
    };
    for (const Mode &m : modes) {
        VideoResolution r(m.name);
        EXPECT_EQ(r.title(), m.name);
        EXPECT_EQ(r.frameRate(), m.rate) << m.name;
        EXPECT_EQ(r.width(), m.width) << m.name;
        EXPECT_EQ(r.height(), m.height) << m.name;
        EXPECT_EQ(r.compositionWidth(), m.compositionWidth) << m.name;
        EXPECT_EQ(r.compositionHeight(), m.compositionHeight) << m.name;
        EXPECT_EQ(r.aspectRatio(), m.aspect) << m.name;
    }
}

TEST(VideoResolution, TheOldNumbersMigrateToModeNames) {
    using M = VideoResolutionModeMigration;
    EXPECT_EQ(M::broadcastModeFromVideoResolution(zuv::Value(3)), "SD NTSC Widescreen");
    EXPECT_EQ(M::broadcastModeFromVideoResolution(zuv::Value(0)), "SD PAL");
    EXPECT_EQ(M::broadcastModeFromVideoResolution(zuv::Value(5)), "HD 1080i25");
    EXPECT_EQ(M::broadcastModeFromVideoResolution(zuv::Value(6)), "SD PAL");
    EXPECT_EQ(M::broadcastModeFromVideoResolution(zuv::Value(-1)), "SD PAL");
}

} // namespace
