// The delay patch in a composition: when values reach the output, the image
// fades, and its ports as its type setting changes.
#include "composer-patches/ZUVDelayPlugIn.h"
#include "composer-patches/tests/ZUVPatchRig.h"

#include <gtest/gtest.h>

namespace {

using zuv::Value;
using zuv::test::D;
using zuv::test::PatchRig;

zuv::QCImage::Ptr solidImage(uint8_t blue, uint8_t green, uint8_t red) {
    zuv::Image picture;
    picture.width = picture.height = 4;
    for (int i = 0; i < 16; ++i) picture.bgra.insert(picture.bgra.end(), {blue, green, red, 255});
    return zuv::QCImage::withImage(std::move(picture));
}

} // namespace

TEST(DelayPatch, AValueReachesTheOutputOneDelayAfterItsLastChange) {
    PatchRig rig("ZUVDelayPlugIn", D{{"typeIndex", Value(int64_t(2))}},
                 D{{"inputDelay", Value(2.0)}, {"inputValue", Value(1.0)}});
    // The first value waits one delay after the start too.
    EXPECT_NE(rig.at(0, "outputValue"), Value(1.0));
    EXPECT_EQ(rig.at(2, "outputValue"), Value(1.0));

    rig.set("inputValue", Value(5.0));
    EXPECT_EQ(rig.at(10, "outputValue"), Value(1.0));
    EXPECT_EQ(rig.at(11.99, "outputValue"), Value(1.0));
    EXPECT_EQ(rig.at(12, "outputValue"), Value(5.0));

    // A change while one waits replaces it and restarts the wait.
    rig.set("inputValue", Value(7.0));
    rig.at(20, "outputValue");
    rig.set("inputValue", Value(8.0));
    EXPECT_EQ(rig.at(21, "outputValue"), Value(5.0));
    EXPECT_EQ(rig.at(22, "outputValue"), Value(5.0));
    EXPECT_EQ(rig.at(22.9, "outputValue"), Value(5.0));
    EXPECT_EQ(rig.at(23, "outputValue"), Value(8.0));

    // A new delay keeps the wait's start: changed at 30 with 2, made 5 at 31, due at 35.
    rig.set("inputValue", Value(9.0));
    rig.at(30, "outputValue");
    rig.set("inputDelay", Value(5.0));
    EXPECT_EQ(rig.at(31, "outputValue"), Value(8.0));
    EXPECT_EQ(rig.at(34.9, "outputValue"), Value(8.0));
    EXPECT_EQ(rig.at(35, "outputValue"), Value(9.0));

    // Delay 0: at once.
    rig.set("inputDelay", Value(0.0));
    rig.set("inputValue", Value(10.0));
    EXPECT_EQ(rig.at(40, "outputValue"), Value(10.0));
}

TEST(DelayPatch, TheNextExecutionIsAtOnceOnAChangeAtTheDueTimeWhileWaitingAndNeverOtherwise) {
    PatchRig rig("ZUVDelayPlugIn", D{{"typeIndex", Value(int64_t(4))}},
                 D{{"inputDelay", Value(2.0)}, {"inputValue", Value("a")}});
    auto &delay = rig.plugIn<ZUVDelayPlugIn>();
    zuv::QCPlugInContext context(*static_cast<zuv::QCPlugInPatch *>(rig.node));
    rig.at(0, "outputValue");
    EXPECT_EQ(delay.executionTimeForContext(context, 0.5, Value()), 0.5); // the inputs changed at 0
    rig.at(0.5, "outputValue");
    EXPECT_EQ(delay.executionTimeForContext(context, 1, Value()), 2.0);
    rig.at(2, "outputValue");
    EXPECT_EQ(delay.executionTimeForContext(context, 3, Value()), zuv::kQCPlugInNoExecutionTime);
}

// Disabled while a value waits, the patch drops it: enabled again past its
// due time, nothing is published.
TEST(DelayPatch, DisablingDropsTheWaitingValue) {
    PatchRig rig("ZUVDelayPlugIn", D{{"typeIndex", Value(int64_t(2))}},
                 D{{"inputDelay", Value(1.0)}, {"inputValue", Value(1.0)}});
    rig.at(0, "outputValue");
    EXPECT_EQ(rig.at(1, "outputValue"), Value(1.0));
    rig.set("inputValue", Value(2.0));
    rig.at(10, "outputValue");
    auto &delay = rig.plugIn<ZUVDelayPlugIn>();
    zuv::QCPlugInContext context(*static_cast<zuv::QCPlugInPatch *>(rig.node));
    delay.disableExecution(context);
    delay.enableExecution(context);
    EXPECT_FALSE(delay.hasUpdatedValue());
    EXPECT_EQ(rig.at(12, "outputValue"), Value(1.0));
}

// The old image fades out while the new one waits, and the new one in after it is published.
TEST(DelayPatch, ImagesCrossFadeOnTheSinusoidalCurve) {
    std::string error;
    auto gl = zuv::GLContext::create(&error);
    ASSERT_TRUE(gl) << error;
    zuv::GLContext::Lock current(*gl);
    for (int64_t representation : {0, 1}) {
        PatchRig rig("ZUVDelayPlugIn",
                     D{{"typeIndex", Value(int64_t(5))}, {"representationIndex", Value(representation)}},
                     D{{"inputDelay", Value(1.0)}}, gl);
        // The alpha output is the patch's own: the rig publishes the ports of a new patch.
        const auto alphaAt = [&](double time) {
            EXPECT_TRUE(rig.renderer->renderAtTime(time, Value()));
            return rig.node->outputPort("outputAlpha")->value().toReal();
        };
        alphaAt(0);
        EXPECT_EQ(alphaAt(1), 0.0); // the first (empty) value published
        EXPECT_EQ(alphaAt(2), 1.0);
        ASSERT_TRUE(rig.node->inputPort("inputValue")->setImage(solidImage(10, 200, 30)));
        struct Step {
            double time, alpha;
            bool published;
        };
        for (const Step &step : {Step{10, 1, false}, Step{10.5, 0.5, false}, Step{11, 0, true}, Step{11.5, 0.5, true},
                                 Step{12, 1, true}, Step{13, 1, true}}) {
            EXPECT_NEAR(alphaAt(step.time), step.alpha, 1e-9) << step.time;
            zuv::QCImage::Ptr out = rig.renderer->imageForOutputKey("outputValue");
            EXPECT_EQ(bool(out), step.published) << step.time;
            if (!out) continue;
            zuv::GLContext::Lock lock(*gl);
            const zuv::QCImage::Buffer *buffer = out->lockBuffer(*gl);
            ASSERT_TRUE(buffer);
            EXPECT_EQ(std::vector<int>(buffer->bytes, buffer->bytes + 4), (std::vector<int>{10, 200, 30, 255}));
        }
    }
}

TEST(DelayPatch, TheTypeSettingRebuildsTheValuePortsOnlyWhenItChanges) {
    PatchRig rig("ZUVDelayPlugIn");
    auto &delay = rig.plugIn<ZUVDelayPlugIn>();
    const auto types = [&] {
        return std::pair{rig.node->inputPort("inputValue")->type(), rig.node->outputPort("outputValue")->type()};
    };
    EXPECT_EQ(types(), std::pair(zuv::QCPortType::Boolean, zuv::QCPortType::Boolean));
    EXPECT_FALSE(rig.node->outputPort("outputAlpha"));

    delay.setTypeIndex(Value(int64_t(5)));
    EXPECT_EQ(types(), std::pair(zuv::QCPortType::Image, zuv::QCPortType::Image));
    const zuv::QCPort *alpha = rig.node->outputPort("outputAlpha");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->value(), Value(1.0));
    const zuv::QCPort *input = rig.node->inputPort("inputValue");
    delay.setTypeIndex(Value(int64_t(5)));
    EXPECT_EQ(rig.node->inputPort("inputValue"), input);

    delay.setTypeIndex(Value(int64_t(4)));
    EXPECT_EQ(types(), std::pair(zuv::QCPortType::String, zuv::QCPortType::String));
    EXPECT_FALSE(rig.node->outputPort("outputAlpha"));
    delay.setTypeIndex(Value(int64_t(9)));
    delay.setTypeIndex(Value("6"));
    EXPECT_EQ(types(), std::pair(zuv::QCPortType::String, zuv::QCPortType::String));
    EXPECT_EQ(delay.valueForKey("typeIndex"), Value(int64_t(9)));

    // The stored setting rebuilds the ports of a loaded composition.
    EXPECT_EQ(rig.node->inputPort("inputValue")->type(), zuv::QCPortType::String);
    PatchRig loaded("ZUVDelayPlugIn", D{{"typeIndex", Value(int64_t(6))}});
    EXPECT_EQ(loaded.node->inputPort("inputValue")->type(), zuv::QCPortType::Structure);
    EXPECT_EQ(loaded.node->inputPort("inputValue")->description.name, "Structure");
}
