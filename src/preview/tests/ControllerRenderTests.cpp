// What a clip controller hands the renderer: the aspect conversion mode it
// asks the render context for, and the attributes of a slot.
#include "preview/tests/TestRenderContext.h"
#include "preview/tests/TestTrackElement.h"
#include "platform/composition/ZUVCompositionRenderer.h"
#include "preview/ZUVFrame.h"
#include "preview/ZUVPixelBufferVideoController.h"
#include "model/ZUVProjectNode.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

// A render context that records instead of converting: tests set the preferences and the output
// height, and read back which mode was asked for and with what size.
class AspectContext : public TestRenderContext {
  public:
    AspectContext() : TestRenderContext(Options{}) {}
    ZUVAspectRatioPreferences aspectRatioPreferences() const override { return preferences; }
    int32_t frameHeight() const override { return outputHeight; }
    void calculateDimensionsForAspectConversion(int32_t m, double *, double *, int32_t *pixelWidth,
                                                int32_t *pixelHeight) override {
        mode = m;
        // The size comes in through the same pointers that could carry a result out. It is copied
        // here and left unchanged.
        asked = {*pixelWidth, *pixelHeight};
    }
    ZUVAspectRatioPreferences preferences;
    int32_t outputHeight = 1080;
    // Stays empty until a conversion is requested, which lets a test tell "no request" from any
    // mode number.
    std::optional<int32_t> mode;
    std::pair<int32_t, int32_t> asked;
};

using Track = TestTrackElement;

class Controller : public ZUVPixelBufferVideoController {
  public:
    explicit Controller(ZUVCendroRenderProtocol *context)
        : ZUVPixelBufferVideoController("/clips/aspect.mov", context, false, nullptr, 0, true) {}
};

// Builds a 720 x 576 clip of the given aspect. Without ownConversion the track has no conversion
// attribute at all, so the value has to come from the context's preferences.
std::shared_ptr<Track> clipTrack(uint32_t aspect, std::optional<int32_t> ownConversion, bool wideOutput) {
    auto track = std::make_shared<Track>();
    track->attributes[zuvNodeAspectRatioKey] = ZUVProjectAttribute::indexAttribute(aspect, 2, std::nullopt, 0);
    track->attributes[zuvNodeDisplayWidthKey] = ZUVProjectAttribute::integerAttribute(720, 0);
    track->attributes[zuvNodeDisplayHeightKey] = ZUVProjectAttribute::integerAttribute(576, 0);
    if (ownConversion) {
        // The key depends on both clip and output. Any aspect other than 2 uses the 4:3 keys, so
        // the case with aspect 0 still stores a conversion, and must be turned down because of the
        // aspect itself.
        const char *key = aspect == 2 ? (wideOutput ? zuvNode16to9in16to9ConversionKey : zuvNode16to9in4to3ConversionKey)
                                      : (wideOutput ? zuvNode4to3in16to9ConversionKey : zuvNode4to3in4to3ConversionKey);
        track->attributes[key] = ZUVProjectAttribute::integerAttribute(*ownConversion, 0);
    }
    return track;
}

TEST(ControllerRender, AspectConversionModesFollowClipAndOutput) {
    struct Case {
        uint32_t aspect; // 1 4:3, 2 16:9
        bool wideOutput;
        std::optional<int32_t> own;
        int32_t fallback;
        std::optional<int32_t> mode;
    };
    // An own value of 0 counts as set: it gives no conversion, where falling back to the
    // preference 5 would have made mode 5 + 5 = 10. An own value of 5 for 16:9 in 16:9 adds up to
    // 5 + 9 = 14, which is beyond the modes accepted.
    const Case cases[] = {
        {2, true, 2, 0, 11},           // 16:9 in 16:9: c + 9
        {2, false, std::nullopt, 3, 2}, // 16:9 in 4:3 from the default: c - 1
        {1, true, 1, 0, 3},            // 4:3 in 16:9: c + 2
        {1, false, 4, 0, 9},           // 4:3 in 4:3: c + 5
        {1, false, 0, 5, std::nullopt}, // below 1: none
        {2, true, 5, 0, std::nullopt},  // mode 14: none
        {0, true, 3, 3, std::nullopt},  // an aspect that is neither
    };
    for (const Case &c : cases) {
        // A new context for each case, so that a mode recorded earlier cannot pass for this one's.
        AspectContext context;
        context.preferences.is16to9Mode = c.wideOutput;
        // The preference is set for the 4:3 outputs alone; the 16:9 cases all carry their own
        // conversion.
        context.preferences.aspect16to9in4to3 = context.preferences.aspect4to3in4to3 = c.fallback;
        auto controller = std::make_shared<Controller>(&context);
        controller->initWithTrack(clipTrack(c.aspect, c.own, c.wideOutput), &context);
        EXPECT_EQ(context.mode, c.mode) << c.aspect << " " << c.wideOutput;
        if (c.mode) {
            // The request carries the track's display size, not the size of the output.
            EXPECT_EQ(context.asked, std::make_pair(720, 576));
        } else {
            // 1080 is the context's output height. The track's 576 is not used when no conversion
            // takes place.
            EXPECT_EQ(controller->pxHeight(), 1080) << "the output's size without a conversion";
        }
    }
}

TEST(ControllerRender, SlotAttributesCarryOpacityAlphaAndFieldOrder) {
    AspectContext context;
    auto controller = std::make_shared<Controller>(&context);
    auto track = std::make_shared<Track>();
    track->attributes[zuvNodeInvertFieldsKey] = ZUVProjectAttribute::boolAttribute(true, 0);
    controller->initWithTrack(track, &context);
    VideoFrameSlot slot;
    ZUVPixelBufferRef picture = nullptr;
    ZUVPixelBufferCreate(4, 4, ZUVPixelFormat_2vuy, &picture);
    slot.setPixelBufferIn(picture);
    // The slot has taken its own reference, so the test gives up the one from the create call.
    // From here on the slot keeps the picture alive, until releasePixelBufferIn at the end.
    ZUVPixelBufferRelease(picture);
    slot.clipOpacity = 0.25f;
    zuv::Value attributes{zuv::Value::Dictionary{}};
    controller->updateRenderAttributes(attributes, &slot, 0);
    // Without the transparent fade, the clip's opacity goes out as "opacity" and "alpha" stays at
    // 1. With the attribute set further down, the two change places.
    EXPECT_DOUBLE_EQ(attributes["opacity"].toReal(), 0.25);
    EXPECT_DOUBLE_EQ(attributes["alpha"].toReal(), 1.0);
    EXPECT_TRUE(attributes["invertFields"].toBool());
    // The key is absent, not zero, for a slot that is not NTSC DV.
    EXPECT_FALSE(attributes.find("textureOffset"));

    track->attributes[zuvNodeTransparentFadeKey] = ZUVProjectAttribute::boolAttribute(true, 0);
    controller->initWithTrack(track, &context);
    slot.ntscDV = true;
    // The dictionary still holds the first call's values, so "opacity" has to be written back to
    // 1.0; leaving it alone would keep 0.25 and fade the clip twice.
    controller->updateRenderAttributes(attributes, &slot, 0);
    EXPECT_DOUBLE_EQ(attributes["opacity"].toReal(), 1.0);
    EXPECT_DOUBLE_EQ(attributes["alpha"].toReal(), 0.25);
    EXPECT_DOUBLE_EQ(attributes["textureOffset"].toReal(), 3.0);
    // The track still asks for inverted fields. The swap for the NTSC DV picture reverses that
    // once more, and true becomes false.
    EXPECT_FALSE(attributes["invertFields"].toBool()) << "a 480-line picture in 486 lines swaps the fields";
    slot.releasePixelBufferIn();
}

// Stands in for a composition: it accepts any input, keeps the last value per key and draws
// nothing, so a test can read what the controller set.
class InputRecorder : public zuv::CompositionRenderer {
  public:
    std::vector<std::string> inputKeys() const override { return {}; }
    std::vector<std::string> outputKeys() const override { return {}; }
    bool setValue(const zuv::Value &value, const std::string &key) override {
        inputs[key] = value;
        return true;
    }
    zuv::Value valueForInputKey(const std::string &) const override { return {}; }
    zuv::Value valueForOutputKey(const std::string &) const override { return {}; }
    bool renderAtTime(double, const zuv::Value &) override { return true; }
    std::map<std::string, zuv::Value> inputs;
};

TEST(ControllerRender, ACompositionGetsThePictureSize) {
    AspectContext context;
    auto controller = std::make_shared<Controller>(&context);
    // With no track there is neither an aspect nor a display size to go by, so the size has to
    // come from the context.
    controller->initWithTrack(nullptr, &context);
    InputRecorder renderer;
    controller->configureComposition(&renderer);
    // Reading a key that was never set makes an empty value in the map, so a missing input shows
    // up as a wrong number here.
    EXPECT_EQ(renderer.inputs["pixelsWide"].toInteger(), 1920);
    EXPECT_EQ(renderer.inputs["pixelsHigh"].toInteger(), 1080);
    EXPECT_DOUBLE_EQ(renderer.inputs["width"].toReal(), 2.0);
    // The width is fixed at 2 units and the height follows from the picture's shape: 2 * 1080 /
    // 1920 = 1.125.
    EXPECT_DOUBLE_EQ(renderer.inputs["height"].toReal(), 2.0 * 1080 / 1920);
}

} // namespace
