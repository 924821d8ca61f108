// What the road tests of designed graphics share: a designed package saved
// as the designer saves it, the plain grey clip that plays under a graphic,
// and what the card shows of the two.
#pragma once

#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "apps/ZUVDemoChannel/DesignedPackage.h"
#include "apps/ZUVDemoChannel/LowerThird.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"
#include "beam/testsupport/ClipMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zuv::demo::test {

// The designer's standard components of the source tree.
inline std::string standardComponentsFolder() {
    return std::string(ZUV_TEST_SOURCE_DIR) + "/../Ivrent/Resources/QTZ Standard Components";
}

// Saves "<name>.composition" of that many seconds in the folder, an SD PAL
// document of the designer's standard image component showing a red 200 x 100
// picture at (100, 100) for the whole of the graphic: its path, or "" with *error set.
inline std::string saveRedPicturePackage(const std::string &folder, const std::string &name, double seconds,
                                         std::string *error) {
    const std::string components = standardComponentsFolder();
    const std::string package = folder + "/" + name + ".composition";
    const auto fill = [&](Composition &composition) {
        zuv::Value::Dictionary inputs{
            {"Image", ivrent::imageValue(lowerthird::plainPicture(200, 100, lowerthird::kBarRed))}};
        QuartzComponent *picture =
            composition.addComponenWithQuartzCompositionFile(components + "/ImageComponent.qtz", &inputs);
        if (!picture) return false;
        picture->setWidth(200);
        picture->setHeight(100);
        picture->setOriginX(100);
        picture->setOriginY(100);
        return true;
    };
    return saveDesignedPackage(package, components, seconds, fill, error) ? package : std::string();
}

// Makes "<name>.mov" in the folder: that many seconds of the lower third's
// clip grey at the card's SD PAL size, as H.264; its path, or "" with *error set.
inline std::string makeGreyClip(const std::string &folder, const std::string &name, int seconds, std::string *error) {
    zuv::beam::test::ClipSpec grey;
    grey.width = 720;
    grey.height = 576;
    grey.frames = seconds * 25;
    grey.videoCodec = "libx264";
    grey.videoSource = "color";
    grey.videoFilter = "drawbox=w=iw:h=ih:color=0x404040:t=fill";
    std::filesystem::create_directories(folder);
    const std::string clip = folder + "/" + name + ".mov";
    return zuv::beam::test::makeClip(clip, grey, error) ? clip : std::string();
}

// The card's frames of a channel that airs saveRedPicturePackage's picture
// over makeGreyClip's clip, as they reach the card's reader: per frame,
// whether the picture shows, whether red strays outside it, and whether the
// grey clip shows beside it.
class RedPictureSamples {
  public:
    struct Sample {
        double time;
        uint32_t index;
        bool shown, straying, clip;
    };
    FrameCounter::Inspector inspector() {
        return [this](const zuv::devices::OutputFrameHeader &header, const std::vector<uint8_t> &pixels) {
            if (header.width != kCardWidth || header.height != kCardHeight) return;
            const auto at = [&](const int(&point)[2]) { return pixelAt(header, pixels, point[0], point[1]); };
            Sample sample{wallClock(), header.index, true, false, false};
            for (const auto &point : kInside) sample.shown = sample.shown && at(point).red();
            for (const auto &point : kAround) sample.straying = sample.straying || at(point).red();
            const RGB beside = at(kAround[0]);
            sample.clip = lowerthird::Rgb{beside.r, beside.g, beside.b}.distanceTo(lowerthird::kClipGrey) <= 24;
            std::lock_guard lock(mutex_);
            samples_.push_back(sample);
        };
    }
    std::vector<Sample> all() const {
        std::lock_guard lock(mutex_);
        return samples_;
    }
    // Whether the picture has shown on the card so far.
    bool shown() const {
        std::lock_guard lock(mutex_);
        return std::any_of(samples_.begin(), samples_.end(), [](const Sample &s) { return s.shown; });
    }
    // Expects the picture to have shown over the grey clip for a graphic of
    // that many seconds, and red nowhere else: the frames from its first to
    // its last, or none when it never showed.
    std::optional<long> expectAiredOverTheClip(int graphicSeconds) const {
        const std::vector<Sample> samples = all();
        const auto firstShown = std::find_if(samples.begin(), samples.end(), [](const auto &s) { return s.shown; });
        if (firstShown == samples.end()) return ADD_FAILURE() << "the picture never showed", std::nullopt;
        const auto lastShown = std::find_if(samples.rbegin(), samples.rend(), [](const auto &s) { return s.shown; });
        EXPECT_TRUE(std::none_of(samples.begin(), samples.end(), [](const auto &s) { return s.straying; }))
            << "red outside the picture";
        size_t shown = 0, overClip = 0;
        for (auto s = firstShown; s != lastShown.base(); ++s) {
            shown += s->shown;
            overClip += s->shown && s->clip;
        }
        EXPECT_EQ(overClip, shown) << "the clip shows beside the picture while it is up";
        // The card's frames (25 a second) as they reach this reader: an engine that falls behind on a loaded
        // machine skips frames the card never gets, so the lower bound also takes the time it was up. Either
        // tells a graphic cut short (a few frames) from one of its own length; the upper bound one that stays
        // for a default length (30 s).
        const long span = long(lastShown->index) - long(firstShown->index) + 1;
        const double seconds = lastShown->time - firstShown->time;
        EXPECT_TRUE(span >= graphicSeconds * 25 * 3 / 4 || seconds >= graphicSeconds * 0.75)
            << span << " frames, " << seconds << " s";
        EXPECT_LE(span, graphicSeconds * 25 * 5 / 4) << "the graphic stayed past its length";
        return span;
    }

  private:
    static constexpr int kCardWidth = 720, kCardHeight = 576;
    // The picture: composition x 100 to 299 and y 100 to 199 (from the bottom), on the card columns 94 to 280
    // (square pixels drawn 720 / 768 as wide) and rows 376 to 475. A point inside it, its corners, and points
    // around it.
    static constexpr int kInside[][2] = {{150, 425}, {97, 377}, {277, 474}};
    static constexpr int kAround[][2] = {{350, 425}, {150, 371}, {150, 480}, {89, 425}, {285, 425}};

    mutable std::mutex mutex_;
    std::vector<Sample> samples_;
};

} // namespace zuv::demo::test
